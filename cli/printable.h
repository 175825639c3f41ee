// Text from outside the program, shown on a terminal: a process's name, an item of a text. Such
// text may hold bytes that a terminal acts on instead of showing them (escape sequences that
// move the cursor, retitle the window or clear the screen), and may be of any length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::cli {

// text with every byte that a terminal would act on written as \xHH instead: the C0 controls,
// DEL, the C1 controls (U+0080 to U+009F) and every byte that is not part of valid UTF-8.
// Everything else, UTF-8 characters included, stays as it is.
std::string Printable(std::string_view text);

// The start of text as Printable shows it, at most most bytes of it cut at a character's
// boundary, followed by "... (N bytes)" when text is longer: "CLSCLSCL... (400 bytes)".
std::string PrintableStart(std::string_view text, size_t most);

}  // namespace vantrel::cli
