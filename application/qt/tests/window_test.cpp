// The window on Qt's offscreen platform: its controls and keys, a press of Send through the real
// library onto a pseudo-terminal, the message box, the text limit and the hyperlink.
//
// The tests are in layout_and_keys_test.cpp, send_test.cpp and link_test.cpp; the class they
// belong to, and the form each test gets, in window_test.h.
#include "window_test.h"

#include <QApplication>
#include <QTest>
#include <memory>

#include "main_window.h"
#include "support/port_map.h"

using vantrel::app::TForm1;

void WindowTest::initTestCase() {
  // No press may reach a real serial device: every port is mapped, most to nothing.
  vantrel::test::MapEveryPortAway();
}

void WindowTest::init() {
  form_ = std::make_unique<TForm1>();
  form_->EmptyMemo();
}

void WindowTest::cleanup() {
  form_.reset();
  initTestCase();
}

QTEST_MAIN(WindowTest)
