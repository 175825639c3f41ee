// The window on Qt's offscreen platform: its controls and keys, a press of Send through the real
// library onto a pseudo-terminal, the message box, the text limit and the hyperlink.
#include <dirent.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "form1_description.h"
#include "main_window.h"
#include "memo_text.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "url_label.h"

using namespace Qt::StringLiterals;
using vantrel::app::ControlDescription;
using vantrel::app::ControlKind;
using vantrel::app::kForm1;
using vantrel::app::kForm1Controls;
using vantrel::app::TForm1;
using vantrel::app::UrlLabel;

namespace {

// A pseudo-terminal mapped as a COM port while it lives: the library opens the slave by its path
// and the test reads the master, with Qt's events handled meanwhile.
class PseudoPort {
 public:
  explicit PseudoPort(int port) : port_(port, {.nonblocking_master = true}) {}

  // Returns what arrived up to and including marker, or everything read if it never came. Qt's
  // events are handled meanwhile, so that a click still to come happens. The give-up time only
  // keeps a broken library from hanging the test.
  QByteArray ReadUntil(char marker) {
    QByteArray got;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!got.contains(marker) && std::chrono::steady_clock::now() < give_up) {
      QCoreApplication::processEvents();
      pollfd wait = {port_.master(), POLLIN, 0};
      poll(&wait, 1, 10);
      char chunk[256];
      const ssize_t count = ::read(port_.master(), chunk, sizeof chunk);
      if (count > 0) got.append(chunk, count);
    }
    return got;
  }

  // The output speed that the library left on the port.
  speed_t OutputSpeed() const {
    const termios settings = port_.Settings();
    return cfgetospeed(&settings);
  }

  // Whether a descriptor of this process other than the test's own still refers to the slave.
  bool OpenInProcess() const {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return false;
    const std::string own = "/proc/self/fd/" + std::to_string(port_.slave());
    bool found = false;
    while (const dirent* entry = readdir(fds)) {
      char target[256] = {};
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      if (link != own && readlink(link.c_str(), target, sizeof target - 1) > 0 &&
          port_.path() == target) {
        found = true;
      }
    }
    closedir(fds);
    return found;
  }

 private:
  vantrel::test::PtyPort port_;
};

// What the message box showed, and how it went away.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::Information;
  QList<QMessageBox::StandardButton> buttons;
  bool escape_is_ok = false;
  bool default_is_ok = false;
  bool modal = false;
  bool closed_by_key = false;
  QMessageBox::StandardButton answer = QMessageBox::NoButton;
};

// Watches, from inside the box's own event loop, for the modal message box; notes what it shows
// and answers it with key.
class BoxAnswerer : public QObject {
 public:
  explicit BoxAnswerer(Qt::Key key) : key_(key) {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::Look);
    timer_.start();
  }
  const BoxSeen& seen() const { return seen_; }

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    timer_.stop();
    seen_.shown = true;
    seen_.title = box->windowTitle();
    seen_.text = box->text();
    seen_.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen_.buttons << box->standardButton(button);
    seen_.escape_is_ok = box->escapeButton() == box->button(QMessageBox::Ok);
    seen_.default_is_ok = box->defaultButton() == box->button(QMessageBox::Ok);
    seen_.modal = box->isModal();
    QTest::keyClick(box, key_);
    seen_.closed_by_key = !box->isVisible();
    seen_.answer = box->standardButton(box->clickedButton());
    if (box->isVisible()) box->done(QDialog::Rejected);  // so that a failure cannot hang the test
  }

  Qt::Key key_;
  QTimer timer_;
  BoxSeen seen_;
};

QString Text(const char* text) {
  return QString::fromLatin1(text);
}

// The name of the control that holds w: a radio button belongs to its group.
QString ControlOf(const QWidget* w) {
  if (w == nullptr) return u"(none)"_s;
  if (qobject_cast<const QRadioButton*>(w) != nullptr) return w->parentWidget()->objectName();
  return w->objectName();
}

// Library calls that only count, for the keys that must not press Send.
int g_opens = 0;
int32_t CountingOpen(int32_t, int32_t) {
  ++g_opens;
  return -1;
}
void IgnoringSend(const char*) {}
int32_t IgnoringClose() {
  return -1;
}

}  // namespace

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
  void press_data();
  void press();
  void pressThroughANetworkPort();
  void clearAfterPress_data();
  void clearAfterPress();
  void portUnavailable_data();
  void portUnavailable();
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

  std::unique_ptr<TForm1> form_;
};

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
  QCOMPARE(control->parentWidget(), form_.get());
  QCOMPARE(control->geometry(), geometry);
  QCOMPARE(control->property(textProperty.constData()).toString(), text);
}

void WindowTest::radioItems_data() {
  QTest::addColumn<QByteArray>("group");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<int>("columns");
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
  QCOMPARE(buttons->checkedId(), 0);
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
    if (id % rows > 0) QVERIFY(button->y() > buttons->button(id - 1)->y());
    if (id >= rows) QVERIFY(button->x() > buttons->button(id - rows)->x());
  }
}

// Tab and Shift+Tab go round the tab order from every control, the memo included, entering a
// group at its selected item; Tab types nothing into the memo.
void WindowTest::tabOrder() {
  QVERIFY(ShowActive());
  Choose("baudRate", 1);
  Choose("commPort", 5);
  auto* memo = Find<QPlainTextEdit>("Memo1");
  memo->setPlainText(u"ab"_s);
  QList<QWidget*> stops;
  for (int i = 0; i < vantrel::app::TabStopCount(); ++i) {
    const ControlDescription& control = kForm1Controls[i];
    if (control.kind == ControlKind::kRadioGroup) {
      stops << Find<QGroupBox>(control.name)->findChild<QButtonGroup*>()->checkedButton();
    } else {
      stops << Find<QWidget>(control.name);
    }
  }
  // A group is entered at its selected item.
  QCOMPARE(stops[0], Find<QGroupBox>("baudRate")->findChild<QButtonGroup*>()->button(1));
  QCOMPARE(stops[1], Find<QGroupBox>("commPort")->findChild<QButtonGroup*>()->button(5));

  const qsizetype count = stops.size();
  for (qsizetype i = 0; i < count; ++i) {
    const QString here = ControlOf(stops[i]);
    stops[i]->setFocus(Qt::TabFocusReason);
    QCOMPARE(ControlOf(QApplication::focusWidget()), here);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY2(QApplication::focusWidget() == stops[(i + count - 1) % count],
             qPrintable(u"Shift+Tab from %1 went to %2"_s.arg(
                 here, ControlOf(QApplication::focusWidget()))));
    stops[i]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY2(
        QApplication::focusWidget() == stops[(i + 1) % count],
        qPrintable(u"Tab from %1 went to %2"_s.arg(here, ControlOf(QApplication::focusWidget()))));
    QCOMPARE(memo->toPlainText(), u"ab"_s);
  }
  QCOMPARE(Find<QLabel>("Label1")->focusPolicy(), Qt::NoFocus);
  QCOMPARE(Find<QLabel>("URLLabel1")->focusPolicy(), Qt::NoFocus);
}

void WindowTest::press_data() {
  QTest::addColumn<QString>("memo");
  QTest::addColumn<int>("rateIndex");
  QTest::addColumn<int>("portIndex");
  QTest::addColumn<QByteArray>("expected");
  QTest::addColumn<int>("speed");
  QTest::newRow("codes at 9600 on port 1")
      << u"<CLS>Hi<13,10>"_s << 0 << 0 << "\x0CHi\r\n"_ba << int{B9600};
  QTest::newRow("two lines at 4800 on port 2")
      << u"one\ntwo"_s << 1 << 1 << "one\r\ntwo"_ba << int{B4800};
  QTest::newRow("euro sign and Cyrillic at 2400 on port 5")
      << u"\u20AC\u0416"_s << 2 << 4 << "\x80?"_ba << int{B2400};
  QTest::newRow("empty memo at 1200 on port 8")
      << QString() << 3 << 7 << QByteArray() << int{B1200};
}

// Each press is followed by a second one that sends a marker through Alt+D: the first press sent
// exactly what came before the marker, and the port could be opened again.
void WindowTest::press() {
  QFETCH(QString, memo);
  QFETCH(int, rateIndex);
  QFETCH(int, portIndex);
  QFETCH(QByteArray, expected);
  QFETCH(int, speed);
  PseudoPort port(portIndex + 1);
  QVERIFY(ShowActive());
  Choose("baudRate", rateIndex);
  Choose("commPort", portIndex);
  auto* memo_box = Find<QPlainTextEdit>("Memo1");
  memo_box->setPlainText(memo);

  QTest::mouseClick(Find<QPushButton>("Send"), Qt::LeftButton);
  QVERIFY(!port.OpenInProcess());
  QCOMPARE(memo_box->toPlainText(), memo);
  QCOMPARE(static_cast<int>(port.OutputSpeed()), speed);

  memo_box->setPlainText(u"|"_s);
  QTest::keyClick(form_.get(), Qt::Key_D, Qt::AltModifier);
  QCOMPARE(port.ReadUntil('|'), expected + '|');
  QVERIFY(!port.OpenInProcess());
}

// COM2 maps to the RFC 2217 address of a real ser2net, whose device is a pseudo-terminal. A
// thread of the test reads it while the press runs: ser2net flushes its port as soon as the
// press has closed it.
void WindowTest::pressThroughANetworkPort() {
  vantrel::test::PtyPair device({.raw = true});
  vantrel::test::Ser2netServer server(
      {{vantrel::test::Ser2netServer::Protocol::kRfc2217, device.path()}});
  const vantrel::test::ScopedPortMapping mapping(2, server.Address(0));
  QVERIFY(ShowActive());
  Choose("baudRate", 2);
  Choose("commPort", 1);
  Find<QPlainTextEdit>("Memo1")->setPlainText(u"net\u00FF|"_s);
  speed_t speed = B0;
  auto arrived = std::async(std::launch::async, [&] {
    std::string bytes = device.Read(1, std::chrono::seconds(30));
    const termios settings = device.Settings();
    speed = cfgetospeed(&settings);
    if (!bytes.ends_with('|')) bytes += device.ReadThrough("|", std::chrono::seconds(30));
    return bytes;
  });
  BoxAnswerer answerer(Qt::Key_Escape);
  QTest::mouseClick(Find<QPushButton>("Send"), Qt::LeftButton);
  QVERIFY2(!answerer.seen().shown, qPrintable(answerer.seen().text));
  QCOMPARE(QByteArray::fromStdString(arrived.get()), "net\xFF|"_ba);
  QCOMPARE(static_cast<int>(speed), int{B2400});
}

void WindowTest::clearAfterPress_data() {
  QTest::addColumn<bool>("ticked");
  QTest::addColumn<QString>("after");
  QTest::newRow("ticked") << true << QString();
  QTest::newRow("not ticked") << false << u"abc"_s;
}

void WindowTest::clearAfterPress() {
  QFETCH(bool, ticked);
  QFETCH(QString, after);
  PseudoPort port(1);
  Find<QCheckBox>("clearMemo")->setChecked(ticked);
  Find<QPlainTextEdit>("Memo1")->setPlainText(u"abc"_s);
  QTest::mouseClick(Find<QPushButton>("Send"), Qt::LeftButton);
  QCOMPARE(port.ReadUntil('c'), "abc"_ba);
  QCOMPARE(Find<QPlainTextEdit>("Memo1")->toPlainText(), after);
}

void WindowTest::portUnavailable_data() {
  QTest::addColumn<Qt::Key>("key");
  QTest::addColumn<bool>("ticked");
  QTest::newRow("answered with Enter") << Qt::Key_Return << false;
  QTest::newRow("answered with Esc, clear box ticked") << Qt::Key_Escape << true;
}

// Port 8 maps to a device that does not exist.
void WindowTest::portUnavailable() {
  QFETCH(Qt::Key, key);
  QFETCH(bool, ticked);
  QVERIFY(ShowActive());
  Choose("commPort", 7);
  Find<QCheckBox>("clearMemo")->setChecked(ticked);
  Find<QPlainTextEdit>("Memo1")->setPlainText(u"kept"_s);

  BoxAnswerer answerer(key);
  QTest::mouseClick(Find<QPushButton>("Send"), Qt::LeftButton);
  const BoxSeen& seen = answerer.seen();
  QVERIFY(seen.shown);
  QCOMPARE(seen.title, Text(vantrel::app::kApplicationTitle));
  QCOMPARE(seen.text, Text(vantrel::app::kPortUnavailable));
  QCOMPARE(seen.icon, QMessageBox::NoIcon);
  QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
  QVERIFY(seen.escape_is_ok);
  QVERIFY(seen.default_is_ok);
  QVERIFY(seen.modal);
  QVERIFY(seen.closed_by_key);
  QCOMPARE(seen.answer, QMessageBox::Ok);
  QCOMPARE(Find<QPlainTextEdit>("Memo1")->toPlainText(), u"kept"_s);
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void WindowTest::memoLimit_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<bool>("selectAll");
  QTest::addColumn<bool>("paste");
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("after");
  const QString a479(479, u'a');
  const QString a480(480, u'a');
  QTest::newRow("481st typed character refused")
      << a479 << false << false << u"bc"_s << a479 + u"b"_s;
  QTest::newRow("typing into a full memo") << a480 << false << false << u"b"_s << a480;
  QTest::newRow("typing over a selection") << a480 << true << false << u"xy"_s << u"xy"_s;
  QTest::newRow("paste cut at the limit")
      << QString(470, u'a') << false << true << QString(20, u'b')
      << QString(470, u'a') + QString(10, u'b');
  QTest::newRow("paste into a full memo") << a480 << false << true << u"b"_s << a480;
  QTest::newRow("pasted line break counts two")
      << QString(478, u'a') << false << true << u"\r\nz"_s << QString(478, u'a') + u"\n"_s;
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
  memo->moveCursor(QTextCursor::End);
  if (selectAll) memo->selectAll();
  if (paste) {
    QApplication::clipboard()->setText(input);
    QCOMPARE(QApplication::clipboard()->text(), input);
    memo->paste();
  } else {
    QTest::keyClicks(memo, input);
  }
  QCOMPARE(memo->toPlainText(), after);
  QVERIFY(vantrel::app::MemoLength(memo->document()->toRawText()) <= vantrel::app::kMemoLimit);
}

void WindowTest::enterPressesNothing_data() {
  QTest::addColumn<Qt::Key>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::newRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers{};
  QTest::newRow("keypad Enter") << Qt::Key_Enter << Qt::KeyboardModifiers{Qt::KeypadModifier};
  QTest::newRow("Shift+Return") << Qt::Key_Return << Qt::KeyboardModifiers{Qt::ShiftModifier};
  QTest::newRow("Ctrl+Return") << Qt::Key_Return << Qt::KeyboardModifiers{Qt::ControlModifier};
}

void WindowTest::enterPressesNothing() {
  QFETCH(Qt::Key, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  form_ = std::make_unique<TForm1>(
      vantrel::app::LibraryCalls{CountingOpen, IgnoringSend, IgnoringClose});
  QVERIFY(ShowActive());
  g_opens = 0;
  auto* memo = Find<QPlainTextEdit>("Memo1");
  memo->setPlainText(u"ab"_s);
  memo->setFocus();
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(1);
  memo->setTextCursor(cursor);
  QTest::keyClick(memo, key, modifiers);
  QTest::keyClick(form_.get(), key, modifiers);
  QCOMPARE(memo->toPlainText(), u"ab"_s);
  QCOMPARE(memo->blockCount(), 1);
  QCOMPARE(g_opens, 0);
  // Nothing waits to click Send either (an access key or a default button clicks it a moment
  // later).
  auto* send = Find<QPushButton>("Send");
  QVERIFY(!send->isDown());
  QCoreApplication::processEvents();
  QCOMPARE(g_opens, 0);
  // The same form does press Send through its access key.
  QTest::keyClick(form_.get(), Qt::Key_D, Qt::AltModifier);
  QTRY_COMPARE(g_opens, 1);
}

void WindowTest::hyperlink_data() {
  QTest::addColumn<bool>("releaseInside");
  QTest::newRow("released on the label") << true;
  QTest::newRow("moved off before release") << false;
}

void WindowTest::hyperlink() {
  QFETCH(bool, releaseInside);
  auto* label = Find<UrlLabel>("URLLabel1");
  QVERIFY(label != nullptr);
  QList<QUrl> opened;
  label->setOpener([&opened](const QUrl& url) { opened << url; });
  QVERIFY(label->font().underline());
  QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(label->colour(), QColor(Qt::blue));
  QVERIFY(ShowActive());

  const QPoint centre = label->rect().center();
  QTest::mousePress(label, Qt::LeftButton, {}, centre);
  QCOMPARE(label->colour(), QColor(Qt::red));
  QPoint release_at = centre;
  if (!releaseInside) {
    release_at = QPoint(label->width() + 20, -10);
    QTest::mouseMove(label, release_at);
    QCOMPARE(label->colour(), QColor(Qt::blue));
  }
  QTest::mouseRelease(label, Qt::LeftButton, {}, release_at);
  QCOMPARE(label->colour(), QColor(Qt::blue));
  if (releaseInside) {
    QCOMPARE(opened, QList<QUrl>{QUrl(Text(vantrel::app::kMakerUrl))});
  } else {
    QVERIFY(opened.isEmpty());
  }
}

// Drawn in the window's font, underlined, the address fits the label.
void WindowTest::hyperlinkShowsTheWholeAddress() {
  auto* label = Find<UrlLabel>("URLLabel1");
  QVERIFY(label != nullptr);
  QCOMPARE(label->text(), Text(vantrel::app::kMakerUrl));
  QFont font = vantrel::app::WindowFont();
  font.setUnderline(true);
  const int width = QFontMetrics(font).horizontalAdvance(label->text());
  QVERIFY2(width <= label->contentsRect().width(),
           qPrintable(u"%1 in %2 is %3 pixels wide; the link is %4 (the address is set by "
                      "VANTREL_MAKER_URL)"_s.arg(label->text(), QFontInfo(font).family())
                          .arg(width)
                          .arg(label->contentsRect().width())));
  // The label draws in that font.
  QCOMPARE(QFontMetrics(label->font()).horizontalAdvance(label->text()), width);
}

QTEST_MAIN(WindowTest)
#include "window_test.moc"
