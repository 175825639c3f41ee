// Presses of Send, by a click and by its access key, and the message box for a port that does
// not open.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "main_window_fixture.h"

namespace vantrel::win::test {
namespace {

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

}  // namespace
}  // namespace vantrel::win::test
