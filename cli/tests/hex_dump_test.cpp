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

}  // namespace
}  // namespace vantrel::cli
