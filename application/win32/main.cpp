// vantrelw: sends the text typed into its one window to a serial display module through
// VNTRLK05.DLL.
#include <windows.h>

#include "application_window.h"
#include "form1.h"
#include "vntrlk05.h"

namespace {

// The program binds SER_VERSINFO with the other three functions, so that the system refuses to
// start it against a library that lacks it, though nothing here calls it. Taking its address
// keeps the import in the table.
[[gnu::used]] VNTRLK05_TEXT(VNTRLK05_CALL* volatile const kBoundVersionInfo)() = SER_VERSINFO;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*command_line*/,
                   int show_command) {
  HICON icon = LoadIconA(instance, "MAINICON");
  vantrel::win::ApplicationWindow application;
  if (!application.Create(instance, vantrel::app::kApplicationTitle, icon)) return 1;

  vantrel::win::TForm1 form;
  if (!form.Create(instance, application.handle(), icon)) return 1;
  application.set_main_form(form.handle());
  form.EmptyMemo();
  ShowWindow(form.handle(), show_command);
  UpdateWindow(form.handle());

  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (form.PreTranslate(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  DestroyWindow(application.handle());
  return static_cast<int>(msg.wParam);
}
