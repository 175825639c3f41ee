// What the driver's tests share: the program started once for all of them, and the ways to reach
// its window, its controls, its keyboard and what it sent to COM1.
//
//   TEST_F(MainWindowTest, SendEmptiesTheMemo) {
//     Choose("9600", "1", true);
//     SetMemo("abc");
//     const std::string before = ReadCapture("COM1");
//     SendMessageA(Send(), BM_CLICK, 0, 0);
//     EXPECT_EQ(NewBytes(before, 3), "abc");
//   }
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "form1_description.h"

namespace vantrel::win::test {

// The program under test and the folder of ptyhost's captures, as Windows paths; main sets them.
extern std::string g_program;
extern std::string g_capture_dir;

constexpr int kPollLimit = 400;  // times 25 ms: a bound for a hung program, not a speed check

// A window's text, asked for by message, so that another process's control answers too.
std::string TextOf(HWND hwnd);
std::string ClassOf(HWND hwnd);
std::vector<HWND> ChildrenOf(HWND parent);

template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < kPollLimit; ++i) {
    if (condition()) return true;
    Sleep(25);
  }
  return condition();
}

// A whole file, or nothing when it is not there yet.
std::string ReadWholeFile(const std::string& path);
// The path of a file in the capture folder, named after a port, that Windows reaches as a file.
std::string CaptureFile(const std::string& port, const char* extension);
// The bytes that reached port so far.
std::string ReadCapture(const std::string& port);
// The first line of the port's settings, as ptyhost records them.
std::string ReadSettings(const std::string& port);

// A keyboard message as the system would post it to the focused control.
struct Key {
  UINT message;
  WPARAM wparam;
  DWORD lparam;  // the key's flags, all 32 bits of them, whatever the width of LPARAM
};

// Starts the program once for the whole suite and closes it after the last test, which must end
// it with status 0. The tests share its window: each makes the choices it needs, and those that
// check the window's start state run before the others (see CMakeLists.txt).
class MainWindowTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 protected:
  // A top-level window of the program's main thread, by class and caption.
  static HWND FindProgramWindow(const std::string& window_class, const std::string& caption);

  // A control of the form, found by the identifier that the program gives it.
  static HWND Control(const app::ControlDescription& control);

  // The item of a radio group that shows text.
  static HWND Item(const app::ControlDescription& group, std::string_view text);

  static HWND Memo() { return Control(app::kForm1.Memo1); }
  static HWND Send() { return Control(app::kForm1.Send); }
  static HWND ClearMemo() { return Control(app::kForm1.clearMemo); }
  static HWND MessageBoxWindow();

  // The control's place in the form's client area.
  static app::Box BoxOf(HWND control);

  // Leaves the memo holding text, whatever it held before (WM_SETTEXT is not held to the limit,
  // so the text is put in the way typing or pasting puts it).
  static void SetMemo(const std::string& text);

  // Posts key messages to the memo as the keyboard would deliver them, then waits until the
  // program has handled them: a selection posted after them shows when it has.
  static void Type(const std::vector<Key>& keys);

  // The control that the keyboard reaches a control of the form by: a group's ticked item.
  static HWND TabStopOf(const app::ControlDescription& control);

  // The window that has the keyboard focus in the program.
  static HWND Focus();

  // Puts the focus on control, as a click would, without clicking it.
  static void GiveFocus(HWND control);

  // Presses Tab, or Shift+Tab when backwards, in the control that has the focus, and returns
  // where the focus went once it left (or stayed, when expected is where it already was).
  // Waits for expected, so that a slow program is not mistaken for a wrong one.
  static HWND PressTab(bool backwards, HWND expected);

  static void Choose(const std::string& rate, const std::string& port, bool clear_memo);

  // Waits for the port's capture to hold `before` plus `expected` bytes and returns what came
  // after `before`.
  static std::string NewBytes(const std::string& before, std::size_t expected);

  static inline PROCESS_INFORMATION process_ = {};
  static inline HWND form_ = nullptr;
};

}  // namespace vantrel::win::test
