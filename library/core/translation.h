// Translation of codes written between angle brackets into the bytes they stand for.
#pragma once

#include <cstddef>
#include <string_view>

#include "byte_string.h"
#include "code_names.h"

namespace vantrel {

// Replaces every token of text (a body of [A-z,0-9] characters between '<' and '>') by its bytes.
// The search resumes at the first inserted byte, so inserted bytes that form a token with what
// follows them are translated in their turn. Runs in time linear in the text's length.
// text: left holding the translated text when it held a token, untouched otherwise.
// Returns a copy of the translated text.
ByteString TranslateText(ByteString& text);

// Told, during a translation, of each item that yields no bytes (a name not in the table, a
// malformed form), as the translation meets it: the one pass that translates a text also warns
// about it. Called for those items only, so the translation's inner loop makes no call per item.
class SilentItemSink {
 public:
  virtual ~SilentItemSink() = default;
  // item: as written, between the commas of its token. position: where it starts in the whole
  // text (an item of a token that bytes inserted by an earlier token start is placed at that
  // earlier token's '<'). piece: the untranslated bytes of the text from piece_start on, which
  // reach past position; valid during the call only.
  virtual void Silent(std::string_view item, size_t position, std::string_view piece,
                      size_t piece_start) = 0;
  // Each piece of the text once its items are reported, while its bytes are still as given.
  virtual void Passed(std::string_view piece, size_t piece_start) = 0;
};

// Translates work[0, original.size()), a copy of original, as TranslateText does, and returns
// the translated length. original is the text from offset on; sink is told of every item in it
// that yields no bytes, and not of the piece as a whole (the caller says when it is Passed).
size_t TranslateCopyReporting(char* work, std::string_view original, size_t offset,
                              SilentItemSink& sink);

// Turns a token body (comma-separated items) into bytes: a numeric item gives one byte, the low
// eight bits of its decimal value; every other item gives what LookupCodeName gives.
ByteString TranslateToken(std::string_view body);

// Whether a byte may stand in a token body: the comma, digits, and 'A' to 'z' as ASCII codes.
constexpr bool IsBodyCharacter(unsigned char c) {
  return c == ',' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'z');
}

}  // namespace vantrel
