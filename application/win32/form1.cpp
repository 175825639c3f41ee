#include "form1.h"

#include <commctrl.h>

#include "form1_description.h"
#include "send_press.h"
#include "url_label.h"

namespace vantrel::win {

namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Control identifiers stay clear of IDOK and IDCANCEL, which the dialog keys send.
enum ControlId : int {
  kBaudRateId = 100,
  kBaudRateItemId = 110,  // 110 to 113
  kCommPortId = 120,
  kCommPortItemId = 130,  // 130 to 137
  kClearMemoId = 140,
  kMemoId = 150,
  kSendId = 160,
  kLabelId = 170,
  kUrlLabelId = 180,
};

// Controls with a tab stop begin a group of their own, so that the arrow keys stay in them.
DWORD TabStyle(const app::ControlDescription& control) {
  return control.tab_order == app::kNoTabStop ? WS_GROUP : WS_GROUP | WS_TABSTOP;
}

template <size_t N>
int CheckedIndex(const std::array<HWND, N>& items) {
  for (size_t i = 0; i < N; ++i) {
    if (SendMessageA(items[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

TForm1::~TForm1() {
  if (handle_ != nullptr) DestroyWindow(handle_);
  if (font_ != nullptr) DeleteObject(font_);
}

bool TForm1::Create(HINSTANCE instance, HWND application_window, HICON icon) {
  owner_ = application_window;
  WNDCLASSEXA window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = app::kFormClassName;
  RegisterClassExA(&window_class);

  // A negative height asks for the character height; where the face is missing the system
  // substitutes its own.
  font_ = CreateFontA(-app::kFontPixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, app::kFontFace);

  RECT frame = {0, 0, app::kClientArea.width, app::kClientArea.height};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return CreateWindowExA(0, app::kFormClassName, app::kFormCaption, kFormStyle, left, top, width,
                         height, application_window, nullptr, instance, this) != nullptr;
}

HWND TForm1::AddControl(DWORD ex_style, const char* window_class, const char* text, DWORD style,
                        int id, const app::Box& box) {
  HWND control = CreateWindowExA(
      ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, box.left, box.top, box.width,
      box.height, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(handle_, GWLP_HINSTANCE)), nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void TForm1::AddRadioGroup(const app::ControlDescription& group, int id, int item_id, HWND* items) {
  HDC dc = GetDC(handle_);
  HGDIOBJ old_font = SelectObject(dc, font_);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old_font);
  ReleaseDC(handle_, dc);

  // The frame and its items are siblings: the items sit over the frame, in form coordinates.
  AddControl(0, WC_BUTTONA, group.text, BS_GROUPBOX | WS_GROUP, id, group.box);
  for (int i = 0; i < static_cast<int>(group.items.size()); ++i) {
    app::Box item = app::RadioItemBox(group, i, metrics.tmHeight);
    item.left += group.box.left;
    item.top += group.box.top;
    // The first item takes the group's tab stop; checking an item moves the stop to it.
    const DWORD first = i == 0 ? TabStyle(group) : 0;
    items[i] =
        AddControl(0, WC_BUTTONA, group.items[i], BS_AUTORADIOBUTTON | first, item_id + i, item);
  }
  SendMessageA(items[0], BM_SETCHECK, BST_CHECKED, 0);
}

void TForm1::CreateControls() {
  // Controls are made in tab order: the dialog keys walk them in the order they were made.
  const app::Form1Controls& form = app::kForm1;
  AddRadioGroup(form.baudRate, kBaudRateId, kBaudRateItemId, baud_rate_items_.data());
  AddRadioGroup(form.commPort, kCommPortId, kCommPortItemId, comm_port_items_.data());
  clear_memo_ =
      AddControl(0, WC_BUTTONA, form.clearMemo.text, BS_AUTOCHECKBOX | TabStyle(form.clearMemo),
                 kClearMemoId, form.clearMemo.box);
  // Multi-line, wrapping (no ES_AUTOHSCROLL), without ES_WANTRETURN.
  memo_ = AddControl(WS_EX_CLIENTEDGE, WC_EDITA, form.Memo1.text,
                     ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | TabStyle(form.Memo1), kMemoId,
                     form.Memo1.box);
  SendMessageA(memo_, EM_LIMITTEXT, app::kMemoLimit, 0);
  SetWindowSubclass(memo_, MemoProc, 0, 0);
  send_ = AddControl(0, WC_BUTTONA, form.Send.text, BS_PUSHBUTTON | TabStyle(form.Send), kSendId,
                     form.Send.box);
  AddControl(0, WC_STATICA, form.Label1.text, SS_LEFT | TabStyle(form.Label1), kLabelId,
             form.Label1.box);
  const app::Box& link = form.URLLabel1.box;
  HWND url_label = CreateUrlLabel(handle_, kUrlLabelId, link.left, link.top, link.width,
                                  link.height, form.URLLabel1.text, app::kMakerUrl);
  SendMessageA(url_label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  focused_ = baud_rate_items_[0];
}

void TForm1::EmptyMemo() {
  SetWindowTextA(memo_, "");
}

bool TForm1::PreTranslate(MSG* msg) {
  return handle_ != nullptr && IsDialogMessageA(handle_, msg) != FALSE;
}

void TForm1::SendClick() {
  app::RunSendPress(*this);
}

int TForm1::PortIndex() {
  return CheckedIndex(comm_port_items_);
}

int TForm1::RateIndex() {
  return CheckedIndex(baud_rate_items_);
}

std::string TForm1::MemoText() {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(memo_)) + 1, '\0');
  text.resize(
      static_cast<size_t>(GetWindowTextA(memo_, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool TForm1::ClearMemoTicked() {
  return SendMessageA(clear_memo_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TForm1::ShowPortUnavailable() {
  // Centred on the screen by the system; OK answers both Enter and Esc.
  MessageBoxA(handle_, app::kPortUnavailable, app::kApplicationTitle, MB_OK);
}

LRESULT CALLBACK TForm1::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TForm1*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->handle_ = hwnd;
  }
  auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
  return self->Handle(message, wparam, lparam);
}

LRESULT CALLBACK TForm1::MemoProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                  UINT_PTR /*id*/, DWORD_PTR /*data*/) {
  // Enter types no line break, in or out of the dialog keys; Ctrl+Enter (a line feed) still does.
  if (message == WM_CHAR && wparam == '\r') return 0;
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, MemoProc, 0);
  return DefSubclassProc(hwnd, message, wparam, lparam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_COMMAND:
      if (LOWORD(wparam) == kSendId && HIWORD(wparam) == BN_CLICKED) {
        SendClick();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // The focus goes back to the control that had it when the form was left.
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(handle_, focus)) focused_ = focus;
      } else if (focused_ != nullptr) {
        SetFocus(focused_);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The application window holds the taskbar entry: minimising it hides the form with it.
      if ((wparam & 0xFFF0) == SC_MINIMIZE && owner_ != nullptr) {
        ShowWindow(owner_, SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(handle_, GWLP_USERDATA, 0);
      handle_ = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(handle_, message, wparam, lparam);
}

}  // namespace vantrel::win
