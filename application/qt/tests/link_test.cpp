// The link to the maker's address: how it looks, when it opens and that it shows the whole address.
#include <QColor>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QList>
#include <QTest>
#include <QUrl>

#include "form1_description.h"
#include "main_window.h"
#include "url_label.h"
#include "window_test.h"

using namespace Qt::StringLiterals;
using vantrel::app::UrlLabel;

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
  // The opener only records the address, so the test opens nothing.
  label->setOpener([&opened](const QUrl& url) { opened << url; });
  QVERIFY(label->font().underline());
  QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
  QCOMPARE(label->colour(), QColor(Qt::blue));
  QVERIFY(ShowActive());

  const QPoint centre = label->rect().center();
  QTest::mousePress(label, Qt::LeftButton, {}, centre);
  // Pressing turns the link red until the button is released or the pointer leaves it.
  QCOMPARE(label->colour(), QColor(Qt::red));
  QPoint release_at = centre;
  if (!releaseInside) {
    // This point lies right of the label and above it, outside its rectangle.
    release_at = QPoint(label->width() + 20, -10);
    QTest::mouseMove(label, release_at);
    QCOMPARE(label->colour(), QColor(Qt::blue));
  }
  QTest::mouseRelease(label, Qt::LeftButton, {}, release_at);
  QCOMPARE(label->colour(), QColor(Qt::blue));
  // Only a release on the label opens the address, and then exactly once.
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
  // The width is taken from the window's font on its own, not from the label, so a label in some
  // other font cannot pass.
  const int width = QFontMetrics(font).horizontalAdvance(label->text());
  QVERIFY2(width <= label->contentsRect().width(),
           qPrintable(u"%1 in %2 is %3 pixels wide; the link is %4 (the address is set by "
                      "VANTREL_MAKER_URL)"_s.arg(label->text(), QFontInfo(font).family())
                          .arg(width)
                          .arg(label->contentsRect().width())));
  // The label draws in that font.
  QCOMPARE(QFontMetrics(label->font()).horizontalAdvance(label->text()), width);
}
