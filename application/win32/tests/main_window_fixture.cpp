// The driver's shared part: starting and closing the program, and reaching its window, its
// keyboard and what it sent.
#include "main_window_fixture.h"

#include <string>
#include <string_view>
#include <vector>

#include "control_ids.h"

namespace vantrel::win::test {

std::string g_program;
std::string g_capture_dir;

namespace {

constexpr const char* kMessageBoxClass = "#32770";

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

}  // namespace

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

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> windows;
  EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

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

std::string ReadSettings(const std::string& port) {
  const std::string text = ReadWholeFile(CaptureFile(port, ".termios"));
  return text.substr(0, text.find('\n'));
}

void MainWindowTest::SetUpTestSuite() {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  std::string command = "\"" + g_program + "\"";
  ASSERT_TRUE(CreateProcessA(g_program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process_))
      << "cannot start " << g_program << ", error " << GetLastError();
  WaitForInputIdle(process_.hProcess, 20000);
  ASSERT_TRUE(WaitFor([] {
    return (form_ = FindProgramWindow(vantrel::app::kFormClassName, vantrel::app::kFormCaption));
  })) << "the window did not appear";
}

void MainWindowTest::TearDownTestSuite() {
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

HWND MainWindowTest::FindProgramWindow(const std::string& window_class,
                                       const std::string& caption) {
  for (HWND hwnd : ThreadWindows(process_.dwThreadId)) {
    // GetWindowText reads another process's caption without waiting for its thread.
    char text[256] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    if (IsWindowVisible(hwnd) && ClassOf(hwnd) == window_class && text == caption) return hwnd;
  }
  return nullptr;
}

HWND MainWindowTest::Control(const app::ControlDescription& control) {
  HWND found = GetDlgItem(form_, ControlId(control));
  if (found == nullptr) ADD_FAILURE() << "no control " << control.name;
  return found;
}

HWND MainWindowTest::Item(const app::ControlDescription& group, std::string_view text) {
  for (size_t i = 0; i < group.items.size(); ++i) {
    if (group.items[i] == text) return GetDlgItem(form_, RadioItemId(group, static_cast<int>(i)));
  }
  ADD_FAILURE() << "no item " << text << " in " << group.name;
  return nullptr;
}

HWND MainWindowTest::MessageBoxWindow() {
  return FindProgramWindow(kMessageBoxClass, vantrel::app::kApplicationTitle);
}

app::Box MainWindowTest::BoxOf(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, form_, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void MainWindowTest::SetMemo(const std::string& text) {
  SendMessageA(Memo(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
  SendMessageA(Memo(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void MainWindowTest::Type(const std::vector<Key>& keys) {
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

HWND MainWindowTest::TabStopOf(const app::ControlDescription& control) {
  if (control.kind != app::ControlKind::kRadioGroup) return Control(control);
  for (int i = 0; i < static_cast<int>(control.items.size()); ++i) {
    HWND item = GetDlgItem(form_, RadioItemId(control, i));
    if (SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED) return item;
  }
  ADD_FAILURE() << "no item ticked in " << control.name;
  return nullptr;
}

HWND MainWindowTest::Focus() {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(process_.dwThreadId, &info)) return nullptr;
  return info.hwndFocus;
}

void MainWindowTest::GiveFocus(HWND control) {
  ShareInput shared(process_.dwThreadId);
  SetFocus(control);
}

HWND MainWindowTest::PressTab(bool backwards, HWND expected) {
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

void MainWindowTest::Choose(const std::string& rate, const std::string& port, bool clear_memo) {
  SendMessageA(Item(app::kForm1.baudRate, rate), BM_CLICK, 0, 0);
  SendMessageA(Item(app::kForm1.commPort, port), BM_CLICK, 0, 0);
  SendMessageA(ClearMemo(), BM_SETCHECK, clear_memo ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::string MainWindowTest::NewBytes(const std::string& before, std::size_t expected) {
  std::string now;
  WaitFor([&] { return (now = ReadCapture("COM1")).size() >= before.size() + expected; });
  if (now.compare(0, before.size(), before) != 0) return "<capture rewritten>";
  return now.substr(before.size());
}

}  // namespace vantrel::win::test
