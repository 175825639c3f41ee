// Translation of codes written between angle brackets into the bytes they stand for.
#pragma once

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

// Turns a token body (comma-separated items) into bytes: a numeric item gives one byte, the low
// eight bits of its decimal value; every other item gives what LookupCodeName gives.
ByteString TranslateToken(std::string_view body);

// Whether a byte may stand in a token body: the comma, digits, and 'A' to 'z' as ASCII codes.
constexpr bool IsBodyCharacter(unsigned char c) {
  return c == ',' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'z');
}

}  // namespace vantrel
