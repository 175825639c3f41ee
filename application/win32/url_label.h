// A hyperlink label: its caption underlined, blue when idle or under the pointer, red while a
// mouse button is held on it; a press released inside it opens its address through the shell.
#pragma once

#include <windows.h>

namespace vantrel::win {

inline constexpr char kUrlLabelClass[] = "VantrelUrlLabel";
inline constexpr COLORREF kUrlNormalColor = RGB(0, 0, 255);
inline constexpr COLORREF kUrlHoverColor = RGB(0, 0, 255);
inline constexpr COLORREF kUrlPressedColor = RGB(255, 0, 0);

// Creates the label as a child of parent at the given client position and size, showing
// caption and opening address. It takes the parent's font through WM_SETFONT, drawn underlined.
// The label keeps its own copies of both texts. Returns null when it could not be made.
HWND CreateUrlLabel(HWND parent, int id, int left, int top, int width, int height,
                    const char* caption, const char* address);

}  // namespace vantrel::win
