// The window as it is laid out, and its keyboard: the tab order, the memo's limit and Enter.
#include <windows.h>

#include <span>
#include <string>
#include <vector>

#include "box_printer.h"
#include "main_window_fixture.h"

namespace vantrel::win::test {
namespace {

using app::Box;
using app::ControlDescription;
using app::ControlKind;
using app::kForm1;
using app::kForm1Controls;

constexpr const char* kUrlLabelClass = "VantrelUrlLabel";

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

}  // namespace
}  // namespace vantrel::win::test
