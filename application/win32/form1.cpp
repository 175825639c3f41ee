#include "form1.h"

#include <commctrl.h>

#include "application_window.h"
#include "send_press.h"
#include "url_label.h"
#include "vantrel_version.h"

namespace vantrel::win {

namespace {

constexpr int kClientWidth = 321;
constexpr int kClientHeight = 239;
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

constexpr const char* kBaudRateItems[] = {"9600", "4800", "2400", "1200"};
constexpr const char* kCommPortItems[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
constexpr char kLabelText[] =
    "Type text and press Send. To send by ASCII code, type <#> where # is the code (0-255).";
constexpr char kPortUnavailable[] = "Port unavailable. Please try another";

struct Box {
  int left, top, width, height;
};

// A radio group lays its items out in columns, filling each column from the top before the next
// one starts, below a caption line of the font's height.
Box RadioItemBox(const Box& group, int index, int count, int columns, int text_height) {
  const int per_column = (count + columns - 1) / columns;
  const int item_width = (group.width - 10) / columns;
  const int free_height = group.height - text_height - 5;
  const int item_height = free_height / per_column;
  const int top_margin = text_height + 1 + (free_height % per_column) / 2;
  return {group.left + 8 + (index / per_column) * item_width,
          group.top + top_margin + (index % per_column) * item_height, item_width, item_height};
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
  window_class.lpszClassName = kFormClass;
  RegisterClassExA(&window_class);

  // 8 point at 96 dots per inch; where the face is missing the system substitutes its own.
  font_ = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");

  RECT frame = {0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kFormStyle, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return CreateWindowExA(0, kFormClass, kFormCaption, kFormStyle, left, top, width, height,
                         application_window, nullptr, instance, this) != nullptr;
}

HWND TForm1::AddControl(DWORD ex_style, const char* window_class, const char* text, DWORD style,
                        int id, int left, int top, int width, int height) {
  HWND control = CreateWindowExA(
      ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height,
      handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
      reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(handle_, GWLP_HINSTANCE)), nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  return control;
}

void TForm1::CreateControls() {
  // Controls are made in tab order: the dialog keys walk them in the order they were made.
  HDC dc = GetDC(handle_);
  HGDIOBJ old_font = SelectObject(dc, font_);
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old_font);
  ReleaseDC(handle_, dc);

  struct RadioGroup {
    const char* caption;
    int id;
    int item_id;
    Box box;
    int columns;
    const char* const* items;
    HWND* handles;
    int count;
  };
  const RadioGroup groups[] = {
      {"Baud Rate",
       kBaudRateId,
       kBaudRateItemId,
       {8, 8, 129, 65},
       2,
       kBaudRateItems,
       baud_rate_items_.data(),
       static_cast<int>(baud_rate_items_.size())},
      {"Comm Port",
       kCommPortId,
       kCommPortItemId,
       {152, 8, 161, 65},
       4,
       kCommPortItems,
       comm_port_items_.data(),
       static_cast<int>(comm_port_items_.size())},
  };
  for (const RadioGroup& group : groups) {
    AddControl(0, WC_BUTTONA, group.caption, BS_GROUPBOX | WS_GROUP, group.id, group.box.left,
               group.box.top, group.box.width, group.box.height);
    for (int i = 0; i < group.count; ++i) {
      const Box item = RadioItemBox(group.box, i, group.count, group.columns, metrics.tmHeight);
      const DWORD first = i == 0 ? WS_GROUP | WS_TABSTOP : 0;
      group.handles[i] =
          AddControl(0, WC_BUTTONA, group.items[i], BS_AUTORADIOBUTTON | first, group.item_id + i,
                     item.left, item.top, item.width, item.height);
    }
    SendMessageA(group.handles[0], BM_SETCHECK, BST_CHECKED, 0);
  }
  clear_memo_ = AddControl(0, WC_BUTTONA, "Clear text box after sending data.",
                           BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, kClearMemoId, 16, 160, 201, 17);
  // Multi-line, wrapping (no ES_AUTOHSCROLL), without ES_WANTRETURN.
  memo_ = AddControl(WS_EX_CLIENTEDGE, WC_EDITA, "",
                     ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_GROUP | WS_TABSTOP, kMemoId, 8,
                     88, 305, 65);
  SendMessageA(memo_, EM_LIMITTEXT, app::kMemoLimit, 0);
  SetWindowSubclass(memo_, MemoProc, 0, 0);
  send_ = AddControl(0, WC_BUTTONA, "Sen&d", BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, kSendId, 232,
                     176, 75, 25);
  AddControl(0, WC_STATICA, kLabelText, SS_LEFT | WS_GROUP, kLabelId, 16, 184, 183, 39);
  HWND url_label =
      CreateUrlLabel(handle_, kUrlLabelId, 224, 216, 85, 13, VANTREL_MAKER_URL, VANTREL_MAKER_URL);
  SendMessageA(url_label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  focused_ = baud_rate_items_[0];
}

void TForm1::ClearMemoText() {
  SetWindowTextA(memo_, "");
}

bool TForm1::PreTranslate(MSG* msg) {
  return handle_ != nullptr && IsDialogMessageA(handle_, msg) != FALSE;
}

std::string TForm1::MemoText() const {
  std::string text(static_cast<size_t>(GetWindowTextLengthA(memo_)) + 1, '\0');
  text.resize(
      static_cast<size_t>(GetWindowTextA(memo_, text.data(), static_cast<int>(text.size()))));
  return text;
}

void TForm1::SendClick() {
  if (!app::RunSendPress(CheckedIndex(comm_port_items_), CheckedIndex(baud_rate_items_),
                         MemoText())) {
    // Centred on the screen by the system; OK answers both Enter and Esc.
    MessageBoxA(handle_, kPortUnavailable, kApplicationTitle, MB_OK);
    return;
  }
  if (SendMessageA(clear_memo_, BM_GETCHECK, 0, 0) == BST_CHECKED) ClearMemoText();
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
