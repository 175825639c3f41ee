#include "memo_text.h"

#include <array>

namespace vantrel::app {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the other bytes are the Latin-1 characters of the same
// value. The five holes hold the C1 controls of their own value, as Windows converts them.
// Qt's own converter is not used: with ICU it writes 0x1A, not "?", for a missing character,
// and without ICU it has no Windows-1252 at all.
constexpr std::array<char16_t, 32> kHighHalf = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

constexpr char kMissing = '?';

char ByteFor(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) {
    return static_cast<char>(code_point);
  }
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    if (kHighHalf[i] == code_point) return static_cast<char>(0x80 + i);
  }
  return kMissing;
}

// One unit of the memo's text: a line break or one character, with the UTF-16 units it spans.
struct Unit {
  qsizetype size;  // in UTF-16 units
  bool line_break;
  char32_t code_point;
};

Unit UnitAt(QStringView text, qsizetype at) {
  const QChar c = text[at];
  if (c == u'\r') {
    const bool pair = at + 1 < text.size() && text[at + 1] == u'\n';
    return {pair ? 2 : 1, true, 0};
  }
  if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
    return {1, true, 0};
  }
  if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
    return {2, false, QChar::surrogateToUcs4(c, text[at + 1])};
  }
  return {1, false, c.unicode()};
}

qsizetype BytesOf(const Unit& unit) {
  return unit.line_break ? 2 : 1;
}

}  // namespace

std::string MemoBytes(QStringView text) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype at = 0; at < text.size();) {
    const Unit unit = UnitAt(text, at);
    if (unit.line_break) {
      bytes += "\r\n";
    } else {
      bytes += ByteFor(unit.code_point);
    }
    at += unit.size;
  }
  return bytes;
}

qsizetype MemoLength(QStringView text) {
  qsizetype length = 0;
  for (qsizetype at = 0; at < text.size();) {
    const Unit unit = UnitAt(text, at);
    length += BytesOf(unit);
    at += unit.size;
  }
  return length;
}

QString FitMemoText(QStringView text, qsizetype room) {
  qsizetype length = 0;
  qsizetype at = 0;
  while (at < text.size()) {
    const Unit unit = UnitAt(text, at);
    if (length + BytesOf(unit) > room) break;
    length += BytesOf(unit);
    at += unit.size;
  }
  return text.first(at).toString();
}

}  // namespace vantrel::app
