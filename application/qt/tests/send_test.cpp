// Presses of Send through the real library, onto pseudo-terminals and through ser2net, and the
// message box for a port that does not open.
#include <dirent.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "form1_description.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "window_test.h"

using namespace Qt::StringLiterals;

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

// What this process writes to standard error while it lives, for Stop to give back.
class StandardErrorCapture {
 public:
  StandardErrorCapture() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    Stop();
    std::fclose(file_);
  }
  std::string Stop() {
    if (saved_ < 0) return {};
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  FILE* file_;
  int saved_;
};

}  // namespace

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

// Port 8 maps to a device that does not exist: the reason goes to standard error and to the Send
// button's status tip, and a press that opens the port clears the tip again.
void WindowTest::failedOpenTellsWhy() {
  QVERIFY(ShowActive());
  Choose("commPort", 7);
  auto* send = Find<QPushButton>("Send");
  const QString reason = "COM8 ("_L1 + QString::fromLatin1(vantrel::test::kNoDevice) +
                         "): No such file or directory"_L1;
  StandardErrorCapture captured;
  BoxAnswerer answerer(Qt::Key_Return);
  QTest::mouseClick(send, Qt::LeftButton);
  const std::string written = captured.Stop();
  QVERIFY(answerer.seen().shown);
  QCOMPARE(answerer.seen().text, Text(vantrel::app::kPortUnavailable));
  QCOMPARE(send->statusTip(), reason);
  QVERIFY2(written.find("vantrelw: " + reason.toStdString() + "\n") != std::string::npos,
           written.c_str());

  PseudoPort port(8);
  Find<QPlainTextEdit>("Memo1")->setPlainText(u"ok"_s);
  QTest::mouseClick(send, Qt::LeftButton);
  QCOMPARE(port.ReadUntil('k'), "ok"_ba);
  QCOMPARE(send->statusTip(), QString());
}
