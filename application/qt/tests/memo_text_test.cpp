// The memo's text as bytes for the library, and the measure of the memo's limit.
#include "memo_text.h"

#include <QStringDecoder>
#include <QTest>

using namespace Qt::StringLiterals;
using vantrel::app::FitMemoText;
using vantrel::app::MemoBytes;
using vantrel::app::MemoLength;

// Tests the memo text functions alone, with no window; QTEST_APPLESS_MAIN runs them without an
// application object.
class MemoTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void bytes_data();
  void bytes();
  void everyWindows1252Byte();
  void fit_data();
  void fit();
};

void MemoTextTest::bytes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("expected");
  // Empty text gives no bytes and a length of zero.
  QTest::newRow("empty") << QString() << QByteArray();
  // Angle-bracket codes are plain ASCII here and pass through unchanged.
  QTest::newRow("ascii and a code") << u"<CLS>Hi<13,10>"_s << QByteArray("<CLS>Hi<13,10>");
  QTest::newRow("euro sign") << u"\u20AC5"_s
                             << QByteArray(
                                    "\x80"
                                    "5");
  QTest::newRow("quotes and dash") << u"\u201Cx\u201D\u2014"_s << QByteArray("\x93x\x94\x97");
  QTest::newRow("latin-1 letters") << u"caf\u00E9 \u00FF"_s << QByteArray("caf\xE9 \xFF");
  QTest::newRow("no-break space") << u"a\u00A0b"_s
                                  << QByteArray(
                                         "a\xA0"
                                         "b");
  QTest::newRow("cyrillic") << u"\u0416x"_s << QByteArray("?x");
  QTest::newRow("chinese") << u"\u4E2D\u6587"_s << QByteArray("??");
  // A surrogate pair is one character, so it becomes a single "?".
  QTest::newRow("emoji is one character") << u"a\U0001F600b"_s << QByteArray("a?b");
  // A high surrogate with no low surrogate after it is one unit of its own, with no byte in the
  // code page.
  QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + u"z"_s << QByteArray("?z");
  // U+0080 is neither below 0x80, nor within 0xA0 to 0xFF, nor in the table, so it becomes "?".
  QTest::newRow("C1 control without a byte") << u"\u0080"_s << QByteArray("?");
  QTest::newRow("C1 control in a hole") << u"\u0081\u009D"_s << QByteArray("\x81\x9D");
  // The length is given because the literal starts with a NUL, which would otherwise end it.
  QTest::newRow("zero character") << QString(QChar(0)) + u"a"_s << QByteArray("\0a", 2);
  QTest::newRow("line feed") << u"a\nb"_s << QByteArray("a\r\nb");
  QTest::newRow("CR LF") << u"a\r\nb"_s << QByteArray("a\r\nb");
  QTest::newRow("lone CR") << u"a\rb"_s << QByteArray("a\r\nb");
  // Each separator is its own break, so two of them give two CR LF pairs.
  QTest::newRow("paragraph separator") << u"a\u2029\u2029b"_s << QByteArray("a\r\n\r\nb");
  QTest::newRow("line separator") << u"a\u2028"_s << QByteArray("a\r\n");
}

void MemoTextTest::bytes() {
  QFETCH(QString, text);
  QFETCH(QByteArray, expected);
  const std::string bytes = MemoBytes(text);
  QCOMPARE(QByteArray::fromStdString(bytes), expected);
  // For every row MemoLength agrees with the number of bytes MemoBytes makes.
  QCOMPARE(MemoLength(text), expected.size());
}

// Qt's own Windows-1252 decoder (through ICU) is the reference for every byte that has a
// character; the five holes decode to U+FFFD there and are covered by the table above.
void MemoTextTest::everyWindows1252Byte() {
  QStringDecoder decoder("windows-1252");
  // A Qt built without a Windows-1252 decoder cannot check this, so the test is skipped rather
  // than failed.
  if (!decoder.isValid()) QSKIP("this Qt has no Windows-1252 decoder");
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    // Each byte is decoded alone, giving the character that stands for it.
    const QString character = decoder.decode(QByteArrayView(&byte, 1));
    // Line feed and carriage return are line breaks, which become CR LF.
    if (character == QChar(QChar::ReplacementCharacter) || value == '\n' || value == '\r') {
      continue;
    }
    // Encoding that character back must give the same single byte.
    QVERIFY2(MemoBytes(character) == std::string(1, byte),
             qPrintable(u"byte 0x%1 read as U+%2"_s.arg(value, 2, 16, QChar(u'0'))
                            .arg(character.front().unicode(), 4, 16, QChar(u'0'))));
  }
}

void MemoTextTest::fit_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("room");
  QTest::addColumn<QString>("expected");
  QTest::newRow("fits") << u"abc"_s << 3 << u"abc"_s;
  QTest::newRow("cut") << u"abcdef"_s << 4 << u"abcd"_s;
  // With no room nothing fits, and the result is empty.
  QTest::newRow("no room") << u"abc"_s << 0 << QString();
  QTest::newRow("line break counts two") << u"a\nb"_s << 3 << u"a\n"_s;
  // "a" takes 1 of the room of 2 and the CR LF needs 2 more, so the cut comes before the pair,
  // never between CR and LF.
  QTest::newRow("half a line break is none") << u"a\r\nb"_s << 2 << u"a"_s;
  // The pair spans two UTF-16 units but counts one, so it fits in a room of 1 while the "x" does
  // not.
  QTest::newRow("surrogate pair counts one") << u"\U0001F600x"_s << 1 << u"\U0001F600"_s;
}

void MemoTextTest::fit() {
  QFETCH(QString, text);
  QFETCH(int, room);
  QFETCH(QString, expected);
  const QString fitted = FitMemoText(text, room);
  QCOMPARE(fitted, expected);
  // Whatever is cut, the kept part never measures more than room.
  QVERIFY(MemoLength(fitted) <= room);
}

QTEST_APPLESS_MAIN(MemoTextTest)
#include "memo_text_test.moc"
