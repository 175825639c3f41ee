// Writes a picture of the window to the file named on the command line.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "main_window.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantrelw-picture <file.png>\n");
    return 2;
  }
  vantrel::app::TForm1 form;
  form.EmptyMemo();
  form.show();
  QApplication::processEvents();
  return form.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
