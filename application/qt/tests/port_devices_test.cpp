// Each port's button shows the device or network address that the library opens for it, and says
// so when that is the system console, which the library leaves alone unless a port maps it.
#include <QButtonGroup>
#include <QGroupBox>
#include <QTest>
#include <memory>
#include <string>

#include "support/port_map.h"
#include "support/scoped_serial_calls.h"
#include "support/temporary_folder.h"
#include "window_test.h"

using namespace Qt::StringLiterals;

void WindowTest::portTooltips_data() {
  QTest::addColumn<int>("port");
  QTest::addColumn<QString>("mapping");  // VANTREL_COMn, "" for none
  QTest::addColumn<QString>("tooltip");
  QTest::newRow("a mapped device") << 3 << u"/dev/ttyUSB7"_s << u"/dev/ttyUSB7"_s;
  QTest::newRow("a network address")
      << 4 << u"rfc2217://display.local:2001"_s << u"rfc2217://display.local:2001"_s;
  QTest::newRow("the default device") << 1 << QString() << u"/dev/ttyS0"_s;
  QTest::newRow("the console as the default device")
      << 2 << QString()
      << u"/dev/ttyS1 (the system console, not used unless VANTREL_COM2 names it)"_s;
  QTest::newRow("the console mapped on purpose") << 2 << u"/dev/ttyS1"_s << u"/dev/ttyS1"_s;
  QTest::newRow("an unmapped port of the test")
      << 8 << QString::fromLatin1(vantrel::test::kNoDevice)
      << QString::fromLatin1(vantrel::test::kNoDevice);
}

// The kernel's list of consoles is a file of the test's own, naming ttyS1. The devices are only
// named, never opened.
void WindowTest::portTooltips() {
  QFETCH(int, port);
  QFETCH(QString, mapping);
  QFETCH(QString, tooltip);
  const vantrel::test::TemporaryFolder folder("vantrelw-consoles");
  const std::string consoles = folder.Write("active", "tty0 ttyS1\n");
  vantrel::test::ScopedSerialCalls seam;
  seam.calls().consoles_file = consoles.c_str();
  const vantrel::test::ScopedPortMapping mapped(port, mapping.toStdString());

  form_ = std::make_unique<vantrel::app::TForm1>();
  const QButtonGroup* group = Find<QGroupBox>("commPort")->findChild<QButtonGroup*>();
  QCOMPARE(group->button(port - 1)->toolTip(), tooltip);
  // The other ports keep their own devices.
  const int other = port == 8 ? 7 : 8;
  QCOMPARE(group->button(other - 1)->toolTip(), QString::fromLatin1(vantrel::test::kNoDevice));
}
