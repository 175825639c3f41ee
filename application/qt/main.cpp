// vantrelw: sends text to a serial display module through the VNTRLK05 library.
#include <QApplication>
#include <QIcon>
#include <iostream>

#include "command_line.h"
#include "main_window.h"

int main(int argc, char* argv[]) {
  // --help and --version need no display, so they are answered before Qt starts. The version
  // text comes from SER_VERSINFO: the program binds it with the three that a press calls, and
  // the loader refuses to start the program with a library that lacks it.
  if (const std::optional<int> status =
          vantrel::app::AnswerInformationOptions(argc, argv, std::cout)) {
    return *status;
  }
  QApplication app(argc, argv);
  // Qt has taken its own options out of argv.
  if (const int status = vantrel::app::RefuseLeftoverArguments(argc, argv, std::cerr)) {
    return status;
  }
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
