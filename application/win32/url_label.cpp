#include "url_label.h"

#include <shellapi.h>

#include <string>

namespace vantrel::win {

namespace {

enum class LinkState { kNormal, kHover, kPressed };

struct UrlLabel {
  std::string address;
  HFONT font = nullptr;  // the underlined face, ours to delete
  LinkState state = LinkState::kNormal;
  bool tracking = false;  // a WM_MOUSELEAVE has been asked for
  bool pressed = false;   // a button went down on the label and has not come up yet
};

UrlLabel* LabelOf(HWND hwnd) {
  return reinterpret_cast<UrlLabel*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

bool Inside(HWND hwnd, LPARAM lparam) {
  RECT bounds;
  GetClientRect(hwnd, &bounds);
  const POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
  return PtInRect(&bounds, point) != FALSE;
}

void SetState(HWND hwnd, UrlLabel& label, LinkState state) {
  if (label.state == state) return;
  label.state = state;
  InvalidateRect(hwnd, nullptr, TRUE);
}

COLORREF ColorOf(LinkState state) {
  switch (state) {
    case LinkState::kHover:
      return kUrlHoverColor;
    case LinkState::kPressed:
      return kUrlPressedColor;
    case LinkState::kNormal:
      break;
  }
  return kUrlNormalColor;
}

void Paint(HWND hwnd, const UrlLabel& label) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  RECT bounds;
  GetClientRect(hwnd, &bounds);
  FillRect(dc, &bounds, GetSysColorBrush(COLOR_BTNFACE));
  char caption[256] = {};
  GetWindowTextA(hwnd, caption, sizeof(caption));
  HGDIOBJ old_font = label.font != nullptr ? SelectObject(dc, label.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorOf(label.state));
  DrawTextA(dc, caption, -1, &bounds, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  if (old_font != nullptr) SelectObject(dc, old_font);
  EndPaint(hwnd, &paint);
}

void TakeFont(HWND hwnd, UrlLabel& label, HFONT font, bool redraw) {
  LOGFONTA face = {};
  if (font == nullptr || GetObjectA(font, sizeof(face), &face) == 0) {
    GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(face), &face);
  }
  face.lfUnderline = TRUE;
  HFONT underlined = CreateFontIndirectA(&face);
  if (underlined == nullptr) return;
  if (label.font != nullptr) DeleteObject(label.font);
  label.font = underlined;
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT CALLBACK UrlLabelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  UrlLabel* label = LabelOf(hwnd);
  if (label == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case WM_PAINT:
      Paint(hwnd, *label);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills the whole label
    case WM_SETFONT:
      TakeFont(hwnd, *label, reinterpret_cast<HFONT>(wparam), LOWORD(lparam) != 0);
      return 0;
    case WM_SETCURSOR:
      SetCursor(LoadCursor(nullptr, IDC_HAND));
      return TRUE;
    case WM_MOUSEMOVE: {
      if (!label->tracking) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd, 0};
        label->tracking = TrackMouseEvent(&track) != FALSE;
      }
      // With the capture held the label sees the pointer also outside its bounds: it shows the
      // pressed colour only while the pointer is back over it.
      if (label->pressed) {
        SetState(hwnd, *label, Inside(hwnd, lparam) ? LinkState::kPressed : LinkState::kNormal);
      } else {
        SetState(hwnd, *label, LinkState::kHover);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      label->tracking = false;
      if (!label->pressed) SetState(hwnd, *label, LinkState::kNormal);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      label->pressed = true;
      SetCapture(hwnd);
      SetState(hwnd, *label, LinkState::kPressed);
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      if (!label->pressed) return 0;
      const bool open = Inside(hwnd, lparam);
      label->pressed = false;
      ReleaseCapture();
      SetState(hwnd, *label, open ? LinkState::kHover : LinkState::kNormal);
      // The shell's answer is not looked at: a failed open is not reported.
      if (open) {
        ShellExecuteA(GetParent(hwnd), "open", label->address.c_str(), nullptr, nullptr, SW_SHOW);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (label->pressed && reinterpret_cast<HWND>(lparam) != hwnd) {
        label->pressed = false;
        SetState(hwnd, *label, LinkState::kNormal);
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case WM_NCDESTROY:
      if (label->font != nullptr) DeleteObject(label->font);
      delete label;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

HWND CreateUrlLabel(HWND parent, int id, int left, int top, int width, int height,
                    const char* caption, const char* address) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  WNDCLASSEXA window_class = {};
  if (!GetClassInfoExA(instance, kUrlLabelClass, &window_class)) {
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = UrlLabelProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursor(nullptr, IDC_HAND);
    window_class.lpszClassName = kUrlLabelClass;
    if (RegisterClassExA(&window_class) == 0) return nullptr;
  }
  HWND hwnd =
      CreateWindowExA(0, kUrlLabelClass, caption, WS_CHILD | WS_VISIBLE, left, top, width, height,
                      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (hwnd == nullptr) return nullptr;
  auto* label = new UrlLabel{address};
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(label));
  TakeFont(hwnd, *label, reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)), false);
  return hwnd;
}

}  // namespace vantrel::win
