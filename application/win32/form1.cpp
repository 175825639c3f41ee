#include "form1.h"

#include <commctrl.h>

#include "control_ids.h"
#include "form_font.h"
#include "url_label.h"

namespace vantrel::win {

namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// Controls with a tab stop begin a group of their own, so that the arrow keys stay in them.
DWORD TabStyle(const app::ControlDescription& control) {
  return control.tab_order == app::kNoTabStop ? WS_GROUP : WS_GROUP | WS_TABSTOP;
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

  font_ = CreateFormFont();

  RECT frame = {0, 0, app::kClientArea.width, app::kClientArea.height};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return CreateWindowExA(0, app::kFormClassName, app::kFormCaption, kFormStyle, left, top, width,
                         height, application_window, nullptr, instance, this) != nullptr;
}

HWND TForm1::AddWindow(DWORD ex_style, const char* window_class, const char* text, DWORD style,
                       int id, const app::Box& box) {
  HWND control = CreateWindowExA(
      ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, box.left, box.top, box.width,
      box.height, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(handle_, GWLP_HINSTANCE)), nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

HWND TForm1::AddControl(const app::ControlDescription& control, DWORD ex_style,
                        const char* window_class, DWORD style) {
  return AddWindow(ex_style, window_class, control.text, style | TabStyle(control),
                   ControlId(control), control.box);
}

TForm1::RadioGroup TForm1::AddRadioGroup(const app::ControlDescription& group) {
  HDC dc = GetDC(handle_);
  HGDIOBJ old_font = SelectObject(dc, font_);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old_font);
  ReleaseDC(handle_, dc);

  RadioGroup made;
  made.frame =
      AddWindow(0, WC_BUTTONA, group.text, BS_GROUPBOX | WS_GROUP, ControlId(group), group.box);
  // The items sit over the frame, in the form's coordinates.
  for (int i = 0; i < static_cast<int>(group.items.size()); ++i) {
    app::Box item = app::RadioItemBox(group, i, metrics.tmHeight);
    item.left += group.box.left;
    item.top += group.box.top;
    // The first item takes the group's tab stop; ticking an item moves the stop to it.
    const DWORD first = i == 0 ? TabStyle(group) : 0;
    made.items.push_back(AddWindow(0, WC_BUTTONA, group.items[i], BS_AUTORADIOBUTTON | first,
                                   RadioItemId(group, i), item));
  }
  SendMessageA(made.items[0], BM_SETCHECK, BST_CHECKED, 0);
  return made;
}

int TForm1::RadioGroup::ItemIndex() const {
  for (size_t i = 0; i < items.size(); ++i) {
    if (SendMessageA(items[i], BM_GETCHECK, 0, 0) == BST_CHECKED) return static_cast<int>(i);
  }
  return 0;
}

void TForm1::CreateControls() {
  // Controls are made in tab order: the dialog keys walk them in the order they were made.
  const app::Form1Controls& form = app::kForm1;
  baudRate = AddRadioGroup(form.baudRate);
  commPort = AddRadioGroup(form.commPort);
  clearMemo = AddControl(form.clearMemo, 0, WC_BUTTONA, BS_AUTOCHECKBOX);
  // Multi-line, wrapping (no ES_AUTOHSCROLL), without ES_WANTRETURN.
  Memo1 = AddControl(form.Memo1, WS_EX_CLIENTEDGE, WC_EDITA,
                     ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL);
  SendMessageA(Memo1, EM_LIMITTEXT, app::kMemoLimit, 0);
  SetWindowSubclass(Memo1, MemoProc, 0, 0);
  Send = AddControl(form.Send, 0, WC_BUTTONA, BS_PUSHBUTTON);
  Label1 = AddControl(form.Label1, 0, WC_STATICA, SS_LEFT);
  const app::Box& link = form.URLLabel1.box;
  URLLabel1 = CreateUrlLabel(handle_, ControlId(form.URLLabel1), link.left, link.top, link.width,
                             link.height, form.URLLabel1.text, app::kMakerUrl);
  SendMessageA(URLLabel1, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  focused_ = baudRate.items[0];
}

void TForm1::EmptyMemo() {
  SetWindowTextA(Memo1, "");
}

bool TForm1::PreTranslate(MSG* msg) {
  return handle_ != nullptr && IsDialogMessageA(handle_, msg) != FALSE;
}

void TForm1::SendClick() {
  app::RunSendPress(*this);
}

int TForm1::PortIndex() {
  return commPort.ItemIndex();
}

int TForm1::RateIndex() {
  return baudRate.ItemIndex();
}

std::string TForm1::MemoText() {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(Memo1)) + 1, '\0');
  text.resize(
      static_cast<size_t>(GetWindowTextA(Memo1, text.data(), static_cast<int>(text.size()))));
  return text;
}

bool TForm1::ClearMemoTicked() {
  return SendMessageA(clearMemo, BM_GETCHECK, 0, 0) == BST_CHECKED;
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

void TForm1::FocusControl(HWND control) {
  if (control == nullptr) return;
  // A text box is entered with its whole text selected, as the dialog keys enter it.
  if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
    SendMessageA(control, EM_SETSEL, 0, -1);
  }
  SetFocus(control);
}

LRESULT TForm1::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_NEXTDLGCTL:
      // The memo answers Tab and Shift+Tab with this request, which a dialog's own procedure
      // would carry out and an ordinary window's ignores: it is carried out here as a dialog
      // does. wparam is the control to focus when lparam says so, otherwise the direction.
      if (LOWORD(lparam) != 0) {
        FocusControl(reinterpret_cast<HWND>(wparam));
      } else {
        FocusControl(GetNextDlgTabItem(handle_, GetFocus(), wparam != 0));
      }
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == ControlId(app::kForm1.Send) && HIWORD(wparam) == BN_CLICKED) {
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
