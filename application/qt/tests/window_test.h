// The window's tests share one class: Qt Test runs its slots in the order they are declared here,
// each with a new form (init) that is gone after it (cleanup). The slots are defined by what they
// test: layout_and_keys_test.cpp, port_devices_test.cpp, send_test.cpp and link_test.cpp.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>
#include <memory>

#include "main_window.h"

class WindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void window();
  void controls_data();
  void controls();
  void radioItems_data();
  void radioItems();
  void tabOrder();
  void portTooltips_data();
  void portTooltips();
  void press_data();
  void press();
  void pressThroughANetworkPort();
  void clearAfterPress_data();
  void clearAfterPress();
  void portUnavailable_data();
  void portUnavailable();
  void failedOpenTellsWhy();
  void memoLimit_data();
  void memoLimit();
  void enterPressesNothing_data();
  void enterPressesNothing();
  void hyperlink_data();
  void hyperlink();
  void hyperlinkShowsTheWholeAddress();

 private:
  template <typename T>
  T* Find(const char* name) const {
    return form_->findChild<T*>(QString::fromLatin1(name));
  }
  void Choose(const char* group, int index) {
    Find<QGroupBox>(group)->findChild<QButtonGroup*>()->button(index)->click();
  }
  bool ShowActive() {
    form_->show();
    form_->activateWindow();
    return QTest::qWaitForWindowActive(form_.get());
  }

  static QString Text(const char* text) { return QString::fromLatin1(text); }

  std::unique_ptr<vantrel::app::TForm1> form_;
};
