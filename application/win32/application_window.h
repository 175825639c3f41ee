// The application's own window: it holds the application title, which the taskbar entry shows
// and message boxes take as their caption, and it owns the main form.
#pragma once

#include <windows.h>

namespace vantrel::win {

// A top-level window of zero size, shown so that it has the program's one taskbar entry. The main
// form is owned by it and so has no entry of its own; minimising the form minimises this window,
// which hides the form with it, and restoring the entry brings the form back.
class ApplicationWindow {
 public:
  // Registers the window class and creates the window with the given title and icon.
  // Returns false when the window could not be made.
  bool Create(HINSTANCE instance, const char* title, HICON icon);
  HWND handle() const { return handle_; }
  // The window that activation and closing are handed on to; set once the form exists.
  void set_main_form(HWND form) { main_form_ = form; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
  HWND main_form_ = nullptr;
};

}  // namespace vantrel::win
