// The main window, form class TForm1: two radio groups, a check box, the memo, the Send button,
// a label and the maker's hyperlink. Its one handler of its own is SendClick.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "form1_description.h"
#include "send_press.h"

namespace vantrel::win {

class TForm1 : private app::SendPressForm {
 public:
  TForm1() = default;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  ~TForm1() override;

  // Creates the window and its controls, owned by the application window, centred on the
  // screen and not yet shown. Returns false when the window could not be made.
  bool Create(HINSTANCE instance, HWND application_window, HICON icon);
  HWND handle() const { return handle_; }
  // Empties the memo, as the program does once at start.
  void EmptyMemo() override;
  // Keyboard navigation between the controls and the access keys: true when msg was used up.
  bool PreTranslate(MSG* msg);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR id, DWORD_PTR data);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  // A radio group: its frame and its items, which are the frame's siblings.
  struct RadioGroup {
    HWND frame = nullptr;
    std::vector<HWND> items;
    // The item index of the ticked item.
    int ItemIndex() const;
  };

  HWND AddWindow(DWORD ex_style, const char* window_class, const char* text, DWORD style, int id,
                 const app::Box& box);
  // Adds a control with the text, box, identifier and tab stop that its description gives it.
  HWND AddControl(const app::ControlDescription& control, DWORD ex_style, const char* window_class,
                  DWORD style);
  // Adds the group's frame and its items, and ticks the first item.
  RadioGroup AddRadioGroup(const app::ControlDescription& group);
  void SendClick();
  // Moves the keyboard focus to control.
  void FocusControl(HWND control);

  // What a press reads of the form and does to it.
  int PortIndex() override;
  int RateIndex() override;
  std::string MemoText() override;
  bool ClearMemoTicked() override;
  void ShowPortUnavailable() override;

  HWND handle_ = nullptr;
  HWND owner_ = nullptr;
  HFONT font_ = nullptr;
  // The form's controls, by their names in the form.
  RadioGroup baudRate;
  RadioGroup commPort;
  HWND clearMemo = nullptr;
  HWND Memo1 = nullptr;
  HWND Send = nullptr;
  HWND Label1 = nullptr;
  HWND URLLabel1 = nullptr;
  HWND focused_ = nullptr;  // the control that had the focus when the form was last deactivated
};

}  // namespace vantrel::win
