#include "application_window.h"

namespace vantrel::win {

namespace {
constexpr char kClassName[] = "VantrelApplication";
}  // namespace

bool ApplicationWindow::Create(HINSTANCE instance, const char* title, HICON icon) {
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.lpszClassName = kClassName;
  RegisterClassExA(&window_class);

  // Zero size in the middle of the screen: it is never seen, but it is a shown, unowned window,
  // which is what gets a taskbar entry.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  handle_ = CreateWindowExA(0, kClassName, title,
                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                            x, y, 0, 0, nullptr, nullptr, instance, this);
  if (handle_ == nullptr) return false;
  ShowWindow(handle_, SW_SHOWNOACTIVATE);
  return true;
}

LRESULT CALLBACK ApplicationWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<ApplicationWindow*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->handle_ = hwnd;
  }
  auto* self = reinterpret_cast<ApplicationWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT ApplicationWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE:
      // The taskbar entry activates this window; the user means the form, or the message box
      // in front of it.
      if (LOWORD(wparam) != WA_INACTIVE && main_form_ != nullptr) {
        HWND popup = GetLastActivePopup(handle_);
        if (popup == handle_) popup = main_form_;
        if (IsWindowVisible(popup) && IsWindowEnabled(popup)) SetActiveWindow(popup);
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing the taskbar entry closes the form, which ends the program.
      if (main_form_ != nullptr) {
        PostMessageA(main_form_, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(handle_, message, wparam, lparam);
}

}  // namespace vantrel::win
