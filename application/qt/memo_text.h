// The memo's text as the library takes it: single bytes in the Windows ANSI code page (1252),
// lines ending in CR LF.
#pragma once

#include <QString>
#include <QStringView>
#include <string>

namespace vantrel::app {

// Returns the bytes that the library receives for text: each character as its Windows-1252
// byte, "?" for a character that the code page lacks, and each line break (a line feed, a CR LF
// pair, a lone CR, or Qt's paragraph and line separators) as CR LF.
std::string MemoBytes(QStringView text);

// Returns how many bytes MemoBytes makes of text. This is the measure of the memo's limit, so
// the limit counts what the library will be sent, a line break as two.
qsizetype MemoLength(QStringView text);

// Returns the longest leading part of text whose MemoLength is at most room. A surrogate pair
// and a CR LF pair are never split.
QString FitMemoText(QStringView text, qsizetype room);

}  // namespace vantrel::app
