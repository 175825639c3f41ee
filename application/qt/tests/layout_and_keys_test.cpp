// The window as it is laid out, and its keyboard: the tab order, the memo's limit and Enter.
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "form1_description.h"
#include "main_window.h"
#include "memo_text.h"
#include "window_test.h"

using namespace Qt::StringLiterals;
using vantrel::app::ControlDescription;
using vantrel::app::ControlKind;
using vantrel::app::kForm1;
using vantrel::app::kForm1Controls;
using vantrel::app::TForm1;

namespace {

// The name of the control that holds w: a radio button belongs to its group.
QString ControlOf(const QWidget* w) {
  // Failure messages name the focused control, and no focus at all must still read as text.
  if (w == nullptr) return u"(none)"_s;
  // A radio button sits inside its group box, so the group's name is reported; then a focus stop
  // and its group compare equal by name.
  if (qobject_cast<const QRadioButton*>(w) != nullptr) return w->parentWidget()->objectName();
  return w->objectName();
}

// Library calls that only count, for the keys that must not press Send.
int g_opens = 0;
// Each press of Send reaches the library through its open call, so this count tells whether a key
// pressed Send.
int32_t CountingOpen(int32_t, int32_t) {
  ++g_opens;
  return -1;
}
void IgnoringSend(const char*) {}
int32_t IgnoringClose() {
  return -1;
}

}  // namespace

// The client area is fixed: size, minimum and maximum all equal it, so the window cannot be
// resized, and there is no maximize button.
void WindowTest::window() {
  const QSize client_size(vantrel::app::kClientArea.width, vantrel::app::kClientArea.height);
  QCOMPARE(form_->windowTitle(), Text(vantrel::app::kFormCaption));
  QCOMPARE(form_->size(), client_size);
  QCOMPARE(form_->minimumSize(), client_size);
  QCOMPARE(form_->maximumSize(), client_size);
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  // The centring check needs the window exposed on a screen, so it waits for that first.
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  // Centred to the pixel: halving an odd size rounds one way or the other.
  const QPoint off_centre =
      form_->geometry().center() - form_->screen()->availableGeometry().center();
  QVERIFY2(qAbs(off_centre.x()) <= 1 && qAbs(off_centre.y()) <= 1,
           qPrintable(u"off by %1,%2"_s.arg(off_centre.x()).arg(off_centre.y())));
  QCOMPARE(form_->font().pixelSize(), vantrel::app::kFontPixelHeight);
}

void WindowTest::controls_data() {
  QTest::addColumn<QByteArray>("name");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QByteArray>("textProperty");
  QTest::addColumn<QString>("text");
  for (const ControlDescription& control : kForm1Controls) {
    // The text to compare sits in a different property for each kind: a group box's title, the
    // memo's plain text, and text for the rest.
    const QByteArray text_property = control.kind == ControlKind::kRadioGroup ? "title"_ba
                                     : control.kind == ControlKind::kMemo     ? "plainText"_ba
                                                                              : "text"_ba;
    const vantrel::app::Box& box = control.box;
    QTest::newRow(control.name) << QByteArray(control.name)
                                << QRect(box.left, box.top, box.width, box.height) << text_property
                                << Text(control.text);
  }
}

void WindowTest::controls() {
  QFETCH(QByteArray, name);
  QFETCH(QRect, geometry);
  QFETCH(QByteArray, textProperty);
  QFETCH(QString, text);
  auto* control = Find<QWidget>(name.constData());
  QVERIFY(control != nullptr);
  // Every described control is a direct child of the form, not of some layout widget between them.
  QCOMPARE(control->parentWidget(), form_.get());
  QCOMPARE(control->geometry(), geometry);
  QCOMPARE(control->property(textProperty.constData()).toString(), text);
}

void WindowTest::radioItems_data() {
  QTest::addColumn<QByteArray>("group");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<int>("columns");
  // Both radio groups get a row of their own, named after the group.
  for (const ControlDescription& group : {kForm1.baudRate, kForm1.commPort}) {
    QStringList items;
    for (const char* item : group.items) items << Text(item);
    QTest::newRow(group.name) << QByteArray(group.name) << items << group.columns;
  }
}

void WindowTest::radioItems() {
  QFETCH(QByteArray, group);
  QFETCH(QStringList, items);
  QFETCH(int, columns);
  auto* box = Find<QGroupBox>(group.constData());
  QVERIFY(box != nullptr);
  auto* buttons = box->findChild<QButtonGroup*>();
  QVERIFY(buttons != nullptr);
  QVERIFY(buttons->exclusive());
  QCOMPARE(buttons->buttons().size(), items.size());
  // Item 0 is the one selected at start.
  QCOMPARE(buttons->checkedId(), 0);
  // With 8 items in 2 columns, rows is 4, and id 5 sits in column 1, row 1: it must share x with
  // id 4 and y with id 1.
  const int rows = static_cast<int>(items.size()) / columns;
  for (int id = 0; id < items.size(); ++id) {
    QAbstractButton* button = buttons->button(id);
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), items[id]);
    QVERIFY(box->rect().contains(button->geometry()));
    // Columns fill from top to bottom: item id sits in column id / rows, row id % rows.
    const QAbstractButton* column_top = buttons->button(id - id % rows);
    const QAbstractButton* row_start = buttons->button(id % rows);
    QCOMPARE(button->x(), column_top->x());
    QCOMPARE(button->y(), row_start->y());
    // Within a column each item lies below the one before, and each column lies to the right of
    // the one before.
    if (id % rows > 0) QVERIFY(button->y() > buttons->button(id - 1)->y());
    if (id >= rows) QVERIFY(button->x() > buttons->button(id - rows)->x());
  }
}

// Tab and Shift+Tab go round the tab order from every control, the memo included, entering a
// group at its selected item; Tab types nothing into the memo.
void WindowTest::tabOrder() {
  QVERIFY(ShowActive());
  // Items other than the first are chosen, so that entering a group at its selected item differs
  // from entering at its first.
  Choose("baudRate", 1);
  Choose("commPort", 5);
  auto* memo = Find<QPlainTextEdit>("Memo1");
  memo->setPlainText(u"ab"_s);
  QList<QWidget*> stops;
  // The first TabStopCount entries of kForm1Controls are the tab stops, in tab order.
  for (int i = 0; i < vantrel::app::TabStopCount(); ++i) {
    const ControlDescription& control = kForm1Controls[i];
    if (control.kind == ControlKind::kRadioGroup) {
      // For a group the stop is its checked button, the one that focus enters.
      stops << Find<QGroupBox>(control.name)->findChild<QButtonGroup*>()->checkedButton();
    } else {
      stops << Find<QWidget>(control.name);
    }
  }
  // A group is entered at its selected item.
  QCOMPARE(stops[0], Find<QGroupBox>("baudRate")->findChild<QButtonGroup*>()->button(1));
  QCOMPARE(stops[1], Find<QGroupBox>("commPort")->findChild<QButtonGroup*>()->button(5));

  const qsizetype count = stops.size();
  // Both neighbours wrap: with 5 stops, Shift+Tab from stop 0 goes to stop 4, and Tab from stop 4
  // goes to stop 0.
  for (qsizetype i = 0; i < count; ++i) {
    const QString here = ControlOf(stops[i]);
    stops[i]->setFocus(Qt::TabFocusReason);
    QCOMPARE(ControlOf(QApplication::focusWidget()), here);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY2(QApplication::focusWidget() == stops[(i + count - 1) % count],
             qPrintable(u"Shift+Tab from %1 went to %2"_s.arg(
                 here, ControlOf(QApplication::focusWidget()))));
    // Focus is set again before Tab, because Shift+Tab moved it away.
    stops[i]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(
        QApplication::focusWidget() == stops[(i + 1) % count],
        qPrintable(u"Tab from %1 went to %2"_s.arg(here, ControlOf(QApplication::focusWidget()))));
    // Tab from the memo moves focus instead of typing a tab, so the text stays "ab".
    QCOMPARE(memo->toPlainText(), u"ab"_s);
  }
  // The labels take no focus, so they are never a stop.
  QCOMPARE(Find<QLabel>("Label1")->focusPolicy(), Qt::NoFocus);
  QCOMPARE(Find<QLabel>("URLLabel1")->focusPolicy(), Qt::NoFocus);
}

void WindowTest::memoLimit_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<bool>("selectAll");
  QTest::addColumn<bool>("paste");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("after");
  // The rows are built around a limit of 480, as the first row's name tells; Room is that limit
  // less what stays after the selection goes.
  const QString a479(479, u'a');
  const QString a480(480, u'a');
  // "b" makes 480 and fits; "c" would make 481 and is refused.
  QTest::newRow("481st typed character refused")
      << a479 << false << false << u"bc"_s << a479 + u"b"_s;
  QTest::newRow("typing into a full memo") << a480 << false << false << u"b"_s << a480;
  // With everything selected, Room counts nothing as kept, so "xy" replaces the full text.
  QTest::newRow("typing over a selection") << a480 << true << false << u"xy"_s << u"xy"_s;
  // 470 leaves room for 10, so only 10 of the 20 pasted characters go in.
  QTest::newRow("paste cut at the limit")
      << QString(470, u'a') << false << true << QString(20, u'b')
      << QString(470, u'a') + QString(10, u'b');
  QTest::newRow("paste into a full memo") << a480 << false << true << u"b"_s << a480;
  // 478 plus a CR LF, which counts two, reaches 480 and leaves no room for "z"; the break reads
  // back as "\n".
  QTest::newRow("pasted line break counts two")
      << QString(478, u'a') << false << true << u"\r\nz"_s << QString(478, u'a') + u"\n"_s;
  // Room is 1 and a line break needs 2, so nothing of the paste goes in, not even the "z" after
  // it.
  QTest::newRow("no room for a pasted line break") << a479 << false << true << u"\nz"_s << a479;
}

void WindowTest::memoLimit() {
  QFETCH(QString, before);
  QFETCH(bool, selectAll);
  QFETCH(bool, paste);
  QFETCH(QString, input);
  QFETCH(QString, after);
  auto* memo = Find<QPlainTextEdit>("Memo1");
  memo->setPlainText(before);
  // setPlainText leaves the cursor at the start; moving it to the end makes the input follow the
  // existing text.
  memo->moveCursor(QTextCursor::End);
  if (selectAll) memo->selectAll();
  if (paste) {
    QApplication::clipboard()->setText(input);
    // Without a working clipboard the paste would insert nothing and some rows would pass for the
    // wrong reason.
    QCOMPARE(QApplication::clipboard()->text(), input);
    memo->paste();
  } else {
    QTest::keyClicks(memo, input);
  }
  QCOMPARE(memo->toPlainText(), after);
  // Measured on the raw text, the way Room measures it, whatever the row.
  QVERIFY(vantrel::app::MemoLength(memo->document()->toRawText()) <= vantrel::app::kMemoLimit);
}

void WindowTest::enterPressesNothing_data() {
  QTest::addColumn<Qt::Key>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers{};
  // The keypad's Enter arrives with the keypad modifier.
  QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers{Qt::KeypadModifier};
  QTest::newRow("Shift+Return") << Qt::Key_Return << Qt::KeyboardModifiers{Qt::ShiftModifier};
  QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers{Qt::ControlModifier};
}

void WindowTest::enterPressesNothing() {
  QFETCH(Qt::Key, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  // A fresh form with the counting calls, so that any press of Send shows up in g_opens.
  form_ = std::make_unique<TForm1>(
      vantrel::app::LibraryCalls{CountingOpen, IgnoringSend, IgnoringClose});
  QVERIFY(ShowActive());
  // g_opens is shared by every row, so it starts again at zero here.
  g_opens = 0;
  auto* memo = Find<QPlainTextEdit>("Memo1");
  memo->setPlainText(u"ab"_s);
  memo->setFocus();
  // The cursor between "a" and "b" means a line break would split the text into two blocks, which
  // blockCount would show.
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(1);
  memo->setTextCursor(cursor);
  QTest::keyClick(memo, key, modifiers);
  // The key goes once to the memo and once to the form itself, where a default button would take
  // it.
  QTest::keyClick(form_.get(), key, modifiers);
  QCOMPARE(memo->toPlainText(), u"ab"_s);
  QCOMPARE(memo->blockCount(), 1);
  QCOMPARE(g_opens, 0);
  // Nothing waits to click Send either (an access key or a default button clicks it a moment
  // later).
  auto* send = Find<QPushButton>("Send");
  QVERIFY(!send->isDown());
  // Handling pending events gives a delayed click the chance to happen before the count is checked
  // again.
  QCoreApplication::processEvents();
  QCOMPARE(g_opens, 0);
  // The same form does press Send through its access key.
  QTest::keyClick(form_.get(), Qt::Key_D, Qt::AltModifier);
  QTRY_COMPARE(g_opens, 1);
}
