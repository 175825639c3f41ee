#include "hex_dump.h"

#include <gtest/gtest.h>

namespace vantrel::cli {
namespace {

using namespace std::string_view_literals;

TEST(HexDumpTest, ShowsOffsetsBytesAndPrintables) {
  struct Case {
    std::string_view bytes;
    std::string expected;
  };
  const Case cases[] = {
      {""sv, ""},
      {"\x0cHi\r\n"sv, "00000000  0c 48 69 0d 0a                                    |.Hi..|\n"},
      // Zero bytes, DEL and bytes above 127 are no printables.
      {"\x00\x7f\x80\xfe~ "sv,
       "00000000  00 7f 80 fe 7e 20                                 |....~ |\n"},
      {"0123456789abcdefX"sv,
       "00000000  30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66  |0123456789abcdef|\n"
       "00000010  58                                                |X|\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexDump(c.bytes), c.expected);
}

// A long dump is made a part at a time; the parts join into the dump of the whole.
TEST(HexDumpTest, PartsNumberedFromTheirOffsetJoinIntoTheWhole) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  std::string parts;
  for (size_t at = 0; at < bytes.size(); at += 64) {
    AppendHexDump(parts, std::string_view(bytes).substr(at, 64), at);
  }
  EXPECT_EQ(parts, HexDump(bytes));

  std::string far;
  AppendHexDump(far, "z", 0x123456789);
  EXPECT_EQ(far, "123456789  7a                                                |z|\n");
}

}  // namespace
}  // namespace vantrel::cli
