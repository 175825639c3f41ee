// The link to the maker's address: what it shows and when it opens.
#include <windows.h>

#include <cstring>
#include <string>

#include "form_font.h"
#include "main_window_fixture.h"

namespace vantrel::win::test {
namespace {

using app::kForm1;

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
}  // namespace vantrel::win::test
