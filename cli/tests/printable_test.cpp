#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::cli {
namespace {

using namespace std::string_literals;

TEST(PrintableTest, EscapesWhatATerminalWouldActOnAndNothingElse) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"minicom", "minicom"},
      {"a\\b <x>", "a\\b <x>"},
      {"\x1b[2Jx", "\\x1b[2Jx"},                       // an escape sequence
      {"t\x1b]0;title\x07", "t\\x1b]0;title\\x07"},    // a window title
      {"a\nb\rc\td\x7f", "a\\x0ab\\x0dc\\x09d\\x7f"},  // C0 controls and DEL
      {"\0z"s, "\\x00z"},
      {"\xc2\x9b"
       "1m",
       "\\xc2\\x9b1m"},  // a C1 control (CSI) in UTF-8
      {"\x9b"
       "1m",
       "\\x9b1m"},  // a lone byte of the upper half
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xc3", "\\xc3"},                    // a character cut short
      {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong form
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

TEST(PrintableTest, StartCutsLongTextAtACharacterAndSaysHowLongItWas) {
  struct Case {
    std::string text;
    size_t most;
    std::string shown;
  };
  const Case cases[] = {
      {"CLS", 3, "CLS"},
      {"CLSX", 3, "CLS... (4 bytes)"},
      {std::string(1'000'000, 'a'), 5, "aaaaa... (1000000 bytes)"},
      {"ab\xc3\xa9z", 3, "ab... (5 bytes)"},  // not through the middle of the é
      {"ab\xc3\xa9z", 4, "ab\xc3\xa9... (5 bytes)"},
      {"\x1b\x1b\x1b", 2, "\\x1b\\x1b... (3 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableStart(c.text, c.most), c.shown) << c.shown;
}

}  // namespace
}  // namespace vantrel::cli
