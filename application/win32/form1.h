// The main window, form class TForm1: two radio groups, a check box, the memo, the Send button,
// a label and the maker's hyperlink. Its one handler of its own is SendClick.
#pragma once

#include <windows.h>

#include <array>
#include <string>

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
  HWND AddControl(DWORD ex_style, const char* window_class, const char* text, DWORD style, int id,
                  const app::Box& box);
  // Adds the group's frame and its items, and ticks the first item.
  void AddRadioGroup(const app::ControlDescription& group, int id, int item_id, HWND* items);
  void SendClick();

  // What a press reads of the form and does to it.
  int PortIndex() override;
  int RateIndex() override;
  std::string MemoText() override;
  bool ClearMemoTicked() override;
  void ShowPortUnavailable() override;

  HWND handle_ = nullptr;
  HWND owner_ = nullptr;
  HFONT font_ = nullptr;
  std::array<HWND, 4> baud_rate_items_ = {};
  std::array<HWND, 8> comm_port_items_ = {};
  HWND clear_memo_ = nullptr;
  HWND memo_ = nullptr;
  HWND send_ = nullptr;
  HWND focused_ = nullptr;  // the control that had the focus when the form was last deactivated
};

}  // namespace vantrel::win
