// vantrelw: sends text to a serial display module through the VNTRLK05 library.
#include <QApplication>
#include <QIcon>

#include "main_window.h"
#include "vntrlk05.h"

namespace {
// The program binds the version function with the three that a press calls, although nothing
// calls it: the loader then refuses to start the program with a library that lacks it.
[[gnu::used]] const auto kBoundVersionInfo = &SER_VERSINFO;
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  // The application title goes to the launcher entry (vantrelw.desktop, found through the desktop
  // file name) and to the message box. It is not set as Qt's display name, which Qt would append
  // to every window title, and the window's caption is "Vantrel v1.0d" alone.
  QGuiApplication::setDesktopFileName(QStringLiteral("vantrelw"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/vantrelw.png")));

  vantrel::app::TForm1 form;
  form.EmptyMemo();
  form.show();
  return QApplication::exec();
}
