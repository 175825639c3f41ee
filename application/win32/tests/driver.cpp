// Drives vantrelw.exe from outside, as a user would through its window: finds the window and its
// controls by caption and class, checks the layout, presses Send and reads what reached the port.
//
//   driver.exe VANTRELW_EXE CAPTURE_DIR
//
// Run inside ptyhost with COM1 mapped to a pseudo-terminal whose bytes land in
// CAPTURE_DIR/COM1.bin; every other port is unmapped.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "box_printer.h"
#include "control_ids.h"
#include "form1_description.h"
#include "form_font.h"

namespace {

using vantrel::app::Box;
using vantrel::app::ControlDescription;
using vantrel::app::ControlKind;
using vantrel::app::kForm1;
using vantrel::app::kForm1Controls;
using vantrel::win::ControlId;
using vantrel::win::RadioItemId;

std::string g_program;
std::string g_capture_dir;

constexpr int kPollLimit = 400;  // times 25 ms: a bound for a hung program, not a speed check
constexpr const char* kMessageBoxClass = "#32770";
constexpr const char* kUrlLabelClass = "VantrelUrlLabel";

std::string TextOf(HWND hwnd) {
  const auto length = SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0);
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const auto copied =
      SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

std::string ClassOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof(name));
  return name;
}

// The window class that the program makes a control of the form's kind from.
const char* WindowClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kMemo:
      return "Edit";
    case ControlKind::kLabel:
      return "Static";
    case ControlKind::kUrlLabel:
      return kUrlLabelClass;
    case ControlKind::kRadioGroup:
    case ControlKind::kCheckBox:
    case ControlKind::kPushButton:
      break;
  }
  return "Button";
}

// Window enumeration callbacks take the system's calling convention, which a lambda does not
// have on 32-bit Windows.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> ThreadWindows(DWORD thread) {
  std::vector<HWND> windows;
  EnumThreadWindows(thread, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < kPollLimit; ++i) {
    if (condition()) return true;
    Sleep(25);
  }
  return condition();
}

// A whole file, or nothing when it is not there yet.
std::string ReadWholeFile(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return bytes;
}

// "COM1.bin" is a device name to Windows, as is any name that starts with COM1 and a dot: only
// the \\?\ form of the path reaches the file.
std::string CaptureFile(const std::string& port, const char* extension) {
  std::string path = "\\\\?\\" + g_capture_dir + "\\" + port + extension;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string ReadCapture(const std::string& port) {
  return ReadWholeFile(CaptureFile(port, ".bin"));
}

// The first line of the port's settings, as ptyhost records them.
std::string ReadSettings(const std::string& port) {
  const std::string text = ReadWholeFile(CaptureFile(port, ".termios"));
  return text.substr(0, text.find('\n'));
}

// A keyboard message as the system would post it to the focused control.
struct Key {
  UINT message;
  WPARAM wparam;
  DWORD lparam;  // the key's flags, all 32 bits of them, whatever the width of LPARAM
};

// Shares the keyboard state and focus of the program's thread with this one while alive, so that
// SetFocus reaches the program's controls and Shift can be held for its next key message. (A
// posted key message does not change the state that GetKeyState reads.)
class ShareInput {
 public:
  explicit ShareInput(DWORD thread)
      : thread_(thread), attached_(AttachThreadInput(GetCurrentThreadId(), thread, TRUE) != FALSE) {
    EXPECT_TRUE(attached_) << "cannot share the program's input, error " << GetLastError();
  }
  ~ShareInput() {
    if (shift_held_) SetShift(false);
    if (attached_) AttachThreadInput(GetCurrentThreadId(), thread_, FALSE);
  }
  ShareInput(const ShareInput&) = delete;
  ShareInput& operator=(const ShareInput&) = delete;

  void HoldShift() {
    SetShift(true);
    shift_held_ = true;
  }

 private:
  static void SetShift(bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  }

  DWORD thread_;
  bool attached_;
  bool shift_held_ = false;
};

class MainWindowTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    std::string command = "\"" + g_program + "\"";
    ASSERT_TRUE(CreateProcessA(g_program.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process_))
        << "cannot start " << g_program << ", error " << GetLastError();
    WaitForInputIdle(process_.hProcess, 20000);
    ASSERT_TRUE(WaitFor([] {
      return (form_ = FindProgramWindow(vantrel::app::kFormClassName, vantrel::app::kFormCaption));
    })) << "the window did not appear";
  }

  static void TearDownTestSuite() {
    if (process_.hProcess == nullptr) return;
    if (form_ != nullptr) PostMessageA(form_, WM_CLOSE, 0, 0);
    const DWORD waited = WaitForSingleObject(process_.hProcess, 20000);
    DWORD exit_code = 1;
    GetExitCodeProcess(process_.hProcess, &exit_code);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "closing the window did not end the program";
    EXPECT_EQ(exit_code, 0u);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    process_ = {};
  }

 protected:
  // A top-level window of the program's main thread, by class and caption.
  static HWND FindProgramWindow(const std::string& window_class, const std::string& caption) {
    for (HWND hwnd : ThreadWindows(process_.dwThreadId)) {
      // GetWindowText reads another process's caption without waiting for its thread.
      char text[256] = {};
      GetWindowTextA(hwnd, text, sizeof(text));
      if (IsWindowVisible(hwnd) && ClassOf(hwnd) == window_class && text == caption) return hwnd;
    }
    return nullptr;
  }

  // A control of the form, found by the identifier that the program gives it.
  static HWND Control(const ControlDescription& control) {
    HWND found = GetDlgItem(form_, ControlId(control));
    if (found == nullptr) ADD_FAILURE() << "no control " << control.name;
    return found;
  }

  // The item of a radio group that shows text.
  static HWND Item(const ControlDescription& group, std::string_view text) {
    for (size_t i = 0; i < group.items.size(); ++i) {
      if (group.items[i] == text) return GetDlgItem(form_, RadioItemId(group, static_cast<int>(i)));
    }
    ADD_FAILURE() << "no item " << text << " in " << group.name;
    return nullptr;
  }

  static HWND Memo() { return Control(kForm1.Memo1); }
  static HWND Send() { return Control(kForm1.Send); }
  static HWND ClearMemo() { return Control(kForm1.clearMemo); }
  static HWND MessageBoxWindow() {
    return FindProgramWindow(kMessageBoxClass, vantrel::app::kApplicationTitle);
  }

  // The control's place in the form's client area.
  static Box BoxOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }

  // Leaves the memo holding text, whatever it held before (WM_SETTEXT is not held to the limit,
  // so the text is put in the way typing or pasting puts it).
  static void SetMemo(const std::string& text) {
    SendMessageA(Memo(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    SendMessageA(Memo(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }

  // Posts key messages to the memo as the keyboard would deliver them, then waits until the
  // program has handled them: a selection posted after them shows when it has.
  static void Type(const std::vector<Key>& keys) {
    HWND memo = Memo();
    // The text's length by message: GetWindowTextLength does not ask another process's window.
    const auto length = static_cast<WPARAM>(SendMessageA(memo, WM_GETTEXTLENGTH, 0, 0));
    SendMessageA(memo, EM_SETSEL, length, static_cast<LPARAM>(length));
    for (const Key& key : keys) {
      PostMessageA(memo, key.message, key.wparam, static_cast<LPARAM>(key.lparam));
    }
    PostMessageA(memo, EM_SETSEL, 0, 0);
    ASSERT_TRUE(WaitFor([memo] { return SendMessageA(memo, EM_GETSEL, 0, 0) == 0; }));
  }

  // The control that the keyboard reaches a control of the form by: a group's ticked item.
  static HWND TabStopOf(const ControlDescription& control) {
    if (control.kind != ControlKind::kRadioGroup) return Control(control);
    for (int i = 0; i < static_cast<int>(control.items.size()); ++i) {
      HWND item = GetDlgItem(form_, RadioItemId(control, i));
      if (SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED) return item;
    }
    ADD_FAILURE() << "no item ticked in " << control.name;
    return nullptr;
  }

  // The window that has the keyboard focus in the program.
  static HWND Focus() {
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
    return info.hwndFocus;
  }

  // Puts the focus on control, as a click would, without clicking it.
  static void GiveFocus(HWND control) {
    ShareInput shared(process_.dwThreadId);
    SetFocus(control);
  }

  // Presses Tab, or Shift+Tab when backwards, in the control that has the focus, and returns
  // where the focus went once it left (or stayed, when expected is where it already was).
  // Waits for expected, so that a slow program is not mistaken for a wrong one.
  static HWND PressTab(bool backwards, HWND expected) {
    HWND from = Focus();
    {
      ShareInput shared(process_.dwThreadId);
      if (backwards) shared.HoldShift();
      PostMessageA(from, WM_KEYDOWN, VK_TAB, 0x000F0001);
      PostMessageA(from, WM_KEYUP, VK_TAB, 0xC00F0001);
      WaitFor([expected] { return Focus() == expected; });
    }
    // A character that the key made is handled before a selection posted now.
    HWND memo = Memo();
    SendMessageA(memo, EM_SETSEL, 1, 1);
    PostMessageA(memo, EM_SETSEL, 0, 0);
    EXPECT_TRUE(WaitFor([memo] { return SendMessageA(memo, EM_GETSEL, 0, 0) == 0; }));
    return Focus();
  }

  static void Choose(const std::string& rate, const std::string& port, bool clear_memo) {
    SendMessageA(Item(kForm1.baudRate, rate), BM_CLICK, 0, 0);
    SendMessageA(Item(kForm1.commPort, port), BM_CLICK, 0, 0);
    SendMessageA(ClearMemo(), BM_SETCHECK, clear_memo ? BST_CHECKED : BST_UNCHECKED, 0);
  }

  // Waits for the port's capture to hold `before` plus `expected` bytes and returns what came
  // after `before`.
  static std::string NewBytes(const std::string& before, size_t expected) {
    std::string now;
    WaitFor([&] { return (now = ReadCapture("COM1")).size() >= before.size() + expected; });
    if (now.compare(0, before.size(), before) != 0) return "<capture rewritten>";
    return now.substr(before.size());
  }

  static inline PROCESS_INFORMATION process_ = {};
  static inline HWND form_ = nullptr;
};

TEST_F(MainWindowTest, WindowHasItsCaptionStyleAndSize) {
  RECT client;
  GetClientRect(form_, &client);
  EXPECT_EQ(client.right, vantrel::app::kClientArea.width);
  EXPECT_EQ(client.bottom, vantrel::app::kClientArea.height);

  const auto style = static_cast<DWORD>(GetWindowLongPtrA(form_, GWL_STYLE));
  EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX),
            static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
  EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0u) << "the window must not be resizable";

  // Centred on the screen.
  RECT frame;
  GetWindowRect(form_, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  // The application window owns the form and carries the application title.
  HWND owner = GetWindow(form_, GW_OWNER);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(TextOf(owner), vantrel::app::kApplicationTitle);
}

TEST_F(MainWindowTest, ControlsSitAtTheirPlacesWithTheirTexts) {
  for (const ControlDescription& c : kForm1Controls) {
    SCOPED_TRACE(c.name);
    HWND control = Control(c);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(ClassOf(control), WindowClassOf(c.kind));
    EXPECT_EQ(TextOf(control), c.text);
    EXPECT_EQ(BoxOf(control), c.box);
    EXPECT_TRUE(IsWindowVisible(control));
  }

  const auto memo_style = static_cast<DWORD>(GetWindowLongPtrA(Memo(), GWL_STYLE));
  EXPECT_TRUE(memo_style & ES_MULTILINE);
  EXPECT_TRUE(memo_style & WS_VSCROLL);
  EXPECT_FALSE(memo_style & ES_AUTOHSCROLL) << "long lines must wrap";
  EXPECT_FALSE(memo_style & ES_WANTRETURN);
  EXPECT_EQ(SendMessageA(Memo(), EM_GETLIMITTEXT, 0, 0), vantrel::app::kMemoLimit);

  const auto send_style = static_cast<DWORD>(GetWindowLongPtrA(Send(), GWL_STYLE));
  EXPECT_NE(send_style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(SendMessageA(ClearMemo(), BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(MainWindowTest, RadioItemsFillColumnsTopToBottom) {
  for (const ControlDescription& group : {kForm1.baudRate, kForm1.commPort}) {
    SCOPED_TRACE(group.name);
    const Box frame = BoxOf(Control(group));
    const size_t rows = group.items.size() / static_cast<size_t>(group.columns);
    int previous_left = frame.left;
    for (size_t first = 0; first < group.items.size(); first += rows) {
      const std::span<const char* const> column = group.items.subspan(first, rows);
      const Box top = BoxOf(Item(group, column[0]));
      const Box bottom = BoxOf(Item(group, column[1]));
      EXPECT_EQ(top.left, bottom.left) << column[0] << " above " << column[1];
      EXPECT_GT(bottom.top, top.top) << column[0] << " above " << column[1];
      EXPECT_GT(top.left, previous_left) << column[0] << " right of the column before";
      previous_left = top.left;
      for (const Box& item : {top, bottom}) {
        EXPECT_GE(item.left, frame.left);
        EXPECT_GE(item.top, frame.top);
        EXPECT_LE(item.left + item.width, frame.left + frame.width);
        EXPECT_LE(item.top + item.height, frame.top + frame.height);
      }
    }
    EXPECT_EQ(rows, 2u);
  }
  // The first item of each group is chosen at start.
  for (const ControlDescription& group : {kForm1.baudRate, kForm1.commPort}) {
    EXPECT_EQ(SendMessageA(Item(group, group.items[0]), BM_GETCHECK, 0, 0), BST_CHECKED);
  }
}

// Tab and Shift+Tab go round the tab order from every control, the memo included, entering a
// radio group at its ticked item; Tab types nothing into the memo. Each stop is left backwards,
// reached again forwards and left forwards, so that every control is left both ways.
TEST_F(MainWindowTest, TabAndShiftTabGoRoundTheTabOrder) {
  Choose("4800", "6", false);
  SetMemo("ab");
  std::vector<HWND> stops;
  for (int i = 0; i < vantrel::app::TabStopCount(); ++i)
    stops.push_back(TabStopOf(kForm1Controls[i]));
  ASSERT_EQ(stops[0], Item(kForm1.baudRate, "4800"));
  ASSERT_EQ(stops[1], Item(kForm1.commPort, "6"));

  const auto name_of = [&stops](HWND control) -> std::string {
    for (size_t i = 0; i < stops.size(); ++i) {
      if (stops[i] == control) return kForm1Controls[i].name;
    }
    return control == nullptr ? "(nothing)" : ClassOf(control) + " \"" + TextOf(control) + "\"";
  };
  const size_t count = stops.size();
  for (size_t i = 0; i < count; ++i) {
    const HWND here = stops[i];
    const HWND before = stops[(i + count - 1) % count];
    const HWND after = stops[(i + 1) % count];
    SCOPED_TRACE(name_of(here));
    GiveFocus(here);
    ASSERT_EQ(name_of(Focus()), name_of(here));
    EXPECT_EQ(name_of(PressTab(true, before)), name_of(before)) << "Shift+Tab";
    GiveFocus(here);
    EXPECT_EQ(name_of(PressTab(false, after)), name_of(after)) << "Tab";
    EXPECT_EQ(TextOf(Memo()), "ab");
  }
  for (const ControlDescription& label : {kForm1.Label1, kForm1.URLLabel1}) {
    EXPECT_FALSE(GetWindowLongPtrA(Control(label), GWL_STYLE) & WS_TABSTOP) << label.name;
  }
}

// A press on a port that opens sends the translated text and empties the memo only when asked to.
// Each case opens the port afresh, so it was closed by the press before. (Wine does not refuse a
// second opener of a serial port, so the closing itself cannot be seen from here.)
TEST_F(MainWindowTest, SendWritesTheTranslatedTextAndClosesThePort) {
  struct Case {
    const char* rate;
    std::string memo;
    bool clear_memo;
    std::string expected_bytes;
    std::string expected_memo;
    const char* expected_settings;
  };
  const Case cases[] = {
      {"9600", "<CLS>Hi<13,10>", false, std::string("\x0cHi\r\n", 5), "<CLS>Hi<13,10>",
       "speed=9600 data=8 parity=none stop=1"},
      {"1200", "one\r\ntwo<0>", true, std::string("one\r\ntwo\0", 9), "",
       "speed=1200 data=8 parity=none stop=1"},
      {"4800", "\xe9t\xe9", true, "\xe9t\xe9", "", "speed=4800 data=8 parity=none stop=1"},
      // Nothing to send: the port is still opened and closed, and there is nothing to clear.
      {"2400", "", true, "", "", "speed=2400 data=8 parity=none stop=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo);
    Choose(c.rate, "1", c.clear_memo);
    SetMemo(c.memo);
    const std::string before = ReadCapture("COM1");
    // Sent, not posted: the press has ended when this returns.
    SendMessageA(Send(), BM_CLICK, 0, 0);
    EXPECT_EQ(NewBytes(before, c.expected_bytes.size()), c.expected_bytes);
    EXPECT_EQ(TextOf(Memo()), c.expected_memo);
    // ptyhost records the settings as it notices them, which may be after the press.
    EXPECT_TRUE(WaitFor([&] { return ReadSettings("COM1").rfind(c.expected_settings, 0) == 0; }))
        << ReadSettings("COM1");
    EXPECT_EQ(MessageBoxWindow(), nullptr);
  }
}

// With COM1 mapped to the virtual display instead of ptyhost's recorder, a press puts the text
// on the display; the test around the driver reads the display's screen. Runs only there.
TEST_F(MainWindowTest, PressSendsToTheMappedDisplay) {
  const char* text = std::getenv("VANTREL_PRESS_TEXT");
  if (text == nullptr) GTEST_SKIP() << "run by the virtual display's test";
  Choose("9600", "1", true);
  SetMemo(text);
  SendMessageA(Send(), BM_CLICK, 0, 0);
  EXPECT_EQ(MessageBoxWindow(), nullptr) << "the port did not open";
  EXPECT_EQ(TextOf(Memo()), "");
}

// The access key presses Send as a click does.
TEST_F(MainWindowTest, AltDPressesSend) {
  Choose("9600", "1", false);
  SetMemo("<65>lt");
  const std::string before = ReadCapture("COM1");
  // Alt+D as the keyboard delivers it: a system character with the context (Alt) bit.
  PostMessageA(Memo(), WM_SYSCHAR, 'd', 0x20000001);
  EXPECT_EQ(NewBytes(before, 3), "Alt");
}

// A port that cannot be opened is reported in the application's message box and the memo keeps
// its text, whether or not it was to be cleared.
TEST_F(MainWindowTest, UnavailablePortShowsTheMessageBox) {
  struct Case {
    const char* port;
    bool clear_memo;
    UINT dismiss_key;
  };
  const Case cases[] = {{"2", true, VK_RETURN}, {"8", false, VK_ESCAPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    Choose("9600", c.port, c.clear_memo);
    SetMemo("kept <1>");
    const std::string before = ReadCapture("COM1");
    // Posted: the press stays in the message box until it is answered.
    PostMessageA(Send(), BM_CLICK, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = MessageBoxWindow()); })) << "no message box";

    const std::vector<HWND> children = ChildrenOf(box);
    std::vector<std::string> buttons, texts;
    int icons = 0;
    for (HWND child : children) {
      if (!IsWindowVisible(child)) continue;
      const auto style = GetWindowLongPtrA(child, GWL_STYLE);
      if (ClassOf(child) == "Button") buttons.push_back(TextOf(child));
      if (ClassOf(child) == "Static" && (style & SS_TYPEMASK) == SS_ICON &&
          SendMessageA(child, STM_GETICON, 0, 0) != 0) {
        ++icons;
      }
      if (ClassOf(child) == "Static" && (style & SS_TYPEMASK) != SS_ICON && !TextOf(child).empty())
        texts.push_back(TextOf(child));
    }
    EXPECT_EQ(buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(texts, std::vector<std::string>{vantrel::app::kPortUnavailable});
    EXPECT_EQ(icons, 0);
    RECT frame;
    GetWindowRect(box, &frame);
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);
    EXPECT_FALSE(IsWindowEnabled(form_)) << "the message box is modal";

    // OK answers Enter and Esc.
    HWND focus = GetDlgItem(box, IDOK);
    ASSERT_NE(focus, nullptr);
    PostMessageA(focus, WM_KEYDOWN, c.dismiss_key, 1);
    PostMessageA(focus, WM_KEYUP, c.dismiss_key, 0xC0000001);
    EXPECT_TRUE(WaitFor([] { return MessageBoxWindow() == nullptr; }));
    EXPECT_TRUE(WaitFor([] { return IsWindowEnabled(form_) != FALSE; }));
    EXPECT_EQ(TextOf(Memo()), "kept <1>");
    EXPECT_EQ(ReadCapture("COM1"), before);
  }
}

TEST_F(MainWindowTest, MemoTakesAtMost480Characters) {
  const std::string full(480, 'x');
  // Pasting 481 characters keeps the first 480.
  SetMemo(full + "y");
  EXPECT_EQ(TextOf(Memo()), full);

  // Typing a 481st character is refused; the 480th is taken.
  SetMemo(full.substr(1));
  Type({{WM_CHAR, 'a', 1}, {WM_CHAR, 'b', 1}});
  EXPECT_EQ(TextOf(Memo()), full.substr(1) + "a");
}

TEST_F(MainWindowTest, EnterTypesNoLineBreak) {
  struct Case {
    const char* keys_name;
    std::vector<Key> keys;
    std::string expected;
  };
  const Case cases[] = {
      {"Enter",
       {{WM_KEYDOWN, VK_RETURN, 0x001C0001},
        {WM_CHAR, '\r', 0x001C0001},
        {WM_KEYUP, VK_RETURN, 0xC01C0001}},
       "ab"},
      // Ctrl+Enter delivers a line feed, which does break the line.
      {"Ctrl+Enter", {{WM_CHAR, '\n', 0x001C0001}}, "ab\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys_name);
    Choose("9600", "1", false);
    SetMemo("ab");
    const std::string before = ReadCapture("COM1");
    Type(c.keys);
    EXPECT_EQ(TextOf(Memo()), c.expected);
    // Enter is not taken as a press of Send either.
    EXPECT_EQ(ReadCapture("COM1"), before);
  }
}

// The link shows its whole address: drawn in the form's face, underlined, it fits the label.
TEST_F(MainWindowTest, LinkShowsTheWholeAddress) {
  HWND link = Control(kForm1.URLLabel1);
  ASSERT_EQ(TextOf(link), vantrel::app::kMakerUrl);
  RECT bounds;
  GetClientRect(link, &bounds);
  HFONT font = vantrel::win::CreateFormFont(true);
  ASSERT_NE(font, nullptr);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(dc, font);
  char face[LF_FACESIZE] = {};
  GetTextFaceA(dc, sizeof(face), face);
  const std::string address = vantrel::app::kMakerUrl;
  SIZE extent = {};
  ASSERT_TRUE(
      GetTextExtentPoint32A(dc, address.c_str(), static_cast<int>(address.size()), &extent));
  SelectObject(dc, old_font);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  EXPECT_LE(extent.cx, bounds.right)
      << address << " in " << face << " is " << extent.cx << " pixels wide; the link is "
      << bounds.right << " (the address is set by VANTREL_MAKER_URL)";
}

// The link opens its address through the shell only when a press on it is released inside it.
// The shell's handler for http addresses is replaced by this program, which records what it is
// asked to open instead of starting a browser.
TEST_F(MainWindowTest, LinkOpensOnlyOnAReleaseInsideIt) {
  const std::string record = CaptureFile("links", ".txt");
  DeleteFileA(record.c_str());
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof(self));
  const std::string command =
      std::string("\"") + self + "\" --record-open \"" + record + "\" \"%1\"";
  constexpr char kHandlerKey[] = "http\\shell\\open\\command";
  char previous[1024] = {};
  LONG previous_size = sizeof(previous);
  const bool had_previous =
      RegQueryValueA(HKEY_CLASSES_ROOT, kHandlerKey, previous, &previous_size) == ERROR_SUCCESS;
  ASSERT_EQ(RegSetKeyValueA(HKEY_CLASSES_ROOT, kHandlerKey, nullptr, REG_SZ, command.c_str(),
                            static_cast<DWORD>(command.size() + 1)),
            ERROR_SUCCESS);

  HWND link = Control(kForm1.URLLabel1);
  ASSERT_EQ(TextOf(link), vantrel::app::kMakerUrl);
  const LPARAM inside = MAKELPARAM(5, 5);
  const LPARAM below = MAKELPARAM(5, 40);
  // Pressed, moved off and released there: nothing opens.
  PostMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, inside);
  PostMessageA(link, WM_MOUSEMOVE, MK_LBUTTON, below);
  PostMessageA(link, WM_LBUTTONUP, 0, below);
  // Pressed and released on it: the address opens once.
  PostMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, inside);
  PostMessageA(link, WM_LBUTTONUP, 0, inside);
  std::string opened;
  EXPECT_TRUE(WaitFor([&] { return !(opened = ReadWholeFile(record)).empty(); }));
  EXPECT_EQ(opened, std::string(vantrel::app::kMakerUrl) + "\n");

  if (had_previous) {
    RegSetKeyValueA(HKEY_CLASSES_ROOT, kHandlerKey, nullptr, REG_SZ, previous,
                    static_cast<DWORD>(std::strlen(previous) + 1));
  }
}

}  // namespace

// Stands in for the shell's http handler: appends the address it was given to a file.
int RecordOpen(const char* record, const char* address) {
  HANDLE file = CreateFileA(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const std::string line = std::string(address) + "\n";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--record-open") return RecordOpen(argv[2], argv[3]);
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: driver VANTRELW_EXE CAPTURE_DIR\n");
    return 2;
  }
  // The build names Linux paths; under Wine they lie on the drive for the root.
  auto windows_path = [](const char* path) {
    return path[0] == '/' ? std::string("Z:") + path : std::string(path);
  };
  g_program = windows_path(argv[1]);
  g_capture_dir = windows_path(argv[2]);
  return RUN_ALL_TESTS();
}
