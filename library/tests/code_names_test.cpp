#include "code_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vantrel {
namespace {

using namespace std::string_literals;

struct LookupCase {
  std::string item;
  std::string expected;
  std::string normalised;
};

void PrintTo(const LookupCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.item);
}

class LookupCodeNameTest : public testing::TestWithParam<LookupCase> {};

TEST_P(LookupCodeNameTest, GivesTheBytesAndNormalisesTheItem) {
  ByteString item = GetParam().item;
  EXPECT_EQ(LookupCodeName(item), GetParam().expected);
  EXPECT_EQ(item, GetParam().normalised);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LookupCodeNameTest,
    testing::Values(LookupCase{"CLS", "\x0C", "CLS"}, LookupCase{"cls", "\x0C", "CLS"},
                    LookupCase{"  cLs ", "\x0C", "CLS"}, LookupCase{"\tCLS", "", "\tCLS"},
                    LookupCase{"NUL", "\0"s, "NUL"}, LookupCase{"NULL", "\0"s, "NULL"},
                    LookupCase{"NUL1", "", "NUL1"},
                    LookupCase{"QDB_LINE2", "\xFE\xC0", "QDB_LINE2"},
                    LookupCase{"QDA_PREFIX", "\xFE", "QDA_PREFIX"},
                    LookupCase{"qda_cls", "\xFE\x01\xFE\x80", "QDA_CLS"},
                    LookupCase{"DOWNLOAD_GRAPHIC",
                               "\x1B"
                               "DG",
                               "DOWNLOAD_GRAPHIC"},
                    LookupCase{"", "", ""}, LookupCase{"   ", "", ""},
                    LookupCase{"FOO", "", "FOO"}));

INSTANTIATE_TEST_SUITE_P(ControlLetter, LookupCodeNameTest,
                         testing::Values(LookupCase{"G", "\x07", "G"}, LookupCase{"g", "\x07", "G"},
                                         LookupCase{"L", "\x0C", "L"}, LookupCase{"[", "\x1B", "["},
                                         LookupCase{"_", "\x1F", "_"}, LookupCase{"@", "\0"s, "@"},
                                         LookupCase{"\\", "\x1C", "\\"}, LookupCase{"`", "", "`"},
                                         LookupCase{"5", "", "5"}, LookupCase{" g ", "\x07", "G"}));

INSTANTIATE_TEST_SUITE_P(
    OffsetNumber, LookupCodeNameTest,
    testing::Values(LookupCase{"_5", "E", "_5"}, LookupCase{"__", "@", "__"},
                    LookupCase{"_0", "@", "_0"}, LookupCase{"_191", "\xFF", "_191"},
                    LookupCase{"_192", "\0"s, "_192"}, LookupCase{"_007", "G", "_007"},
                    LookupCase{"_1_2", "A", "_1_2"}, LookupCase{"_5a", "", "_5A"},
                    LookupCase{" _5 ", "E", "_5"}, LookupCase{"___7__", "G", "___7__"},
                    LookupCase{"_18446744073709551617", "A", "_18446744073709551617"}));

INSTANTIATE_TEST_SUITE_P(
    LiteralText, LookupCodeNameTest,
    testing::Values(LookupCase{"\\abc", "ABC", "\\ABC"}, LookupCase{"\\A\\B", "A\\B", "\\A\\B"},
                    LookupCase{"\\\\", "", "\\\\"},
                    LookupCase{"\\ \\ x y\\ ", "X Y", "\\ \\ X Y\\"},
                    // The upper-case letters of code page 437 count as letters.
                    LookupCase{"\\\x84\x94\x81\x82\xA4\x86\x87", "\x8E\x99\x9A\x90\xA5\x8F\x80",
                               "\\\x8E\x99\x9A\x90\xA5\x8F\x80"}));

// The table as the module documentation lists it: order, name, bytes.
TEST(CodeNameTable, HoldsTheDocumentedNamesInOrder) {
  const char* const kExpected[] = {"NUL=00",
                                   "SOH=01",
                                   "STX=02",
                                   "ETX=03",
                                   "EOT=04",
                                   "ENQ=05",
                                   "ACK=06",
                                   "BEL=07",
                                   "BS=08",
                                   "HT=09",
                                   "LF=0A",
                                   "VT=0B",
                                   "FF=0C",
                                   "CR=0D",
                                   "SO=0E",
                                   "SI=0F",
                                   "DLE=10",
                                   "DC1=11",
                                   "DC2=12",
                                   "DC3=13",
                                   "DC4=14",
                                   "NAK=15",
                                   "SYN=16",
                                   "ETB=17",
                                   "CAN=18",
                                   "EM=19",
                                   "SUB=1A",
                                   "ESC=1B",
                                   "FS=1C",
                                   "GS=1D",
                                   "RS=1E",
                                   "US=1F",
                                   "NULL=00",
                                   "HOME=01",
                                   "BIG_BEGIN=02",
                                   "BIG_END=03",
                                   "NO_CURSOR=04",
                                   "UL_CURSOR=05",
                                   "BK_CURSOR=06",
                                   "BELL=07",
                                   "BACKSPACE=08",
                                   "TAB=09",
                                   "LINEFEED=0A",
                                   "VTAB=0B",
                                   "CLS=0C",
                                   "CLEAR=0C",
                                   "CLEAR_SCREEN=0C",
                                   "RETURN=0D",
                                   "BL_ON=0E",
                                   "BL_OFF=0F",
                                   "BACKLIGHT_ON=0E",
                                   "BACKLIGHT_OFF=0F",
                                   "VFD_ON=0E",
                                   "VFD_OFF=0F",
                                   "POSITION=10",
                                   "CLR_COL=11",
                                   "RIGHT_ALIGN=12",
                                   "EEPROM_TO_SCREEN=1B45",
                                   "DEFINE_CHAR=1B44",
                                   "SET_ADDRESS=1B41",
                                   "WRITE_BYTE=1B42",
                                   "CLEAR_TO_BYTE=1B43",
                                   "DOWNLOAD_GRAPHIC=1B4447",
                                   "SET_FONT=1B46",
                                   "SET_INK=1B49",
                                   "LINE=1B4C",
                                   "LINE_TO=1B54",
                                   "MODE_OR=1B4D40",
                                   "MODE_XOR=1B4D41",
                                   "OVERLAY_OR=1B4F40",
                                   "OVERLAY_XOR=1B4F41",
                                   "OVERLAY_AND=1B4F42",
                                   "POINT=1B50",
                                   "REVERSE_NONE=1B5240",
                                   "REVERSE_GRAPHICS=1B5241",
                                   "REVERSE_TEXT=1B5242",
                                   "REVERSE_BOTH=1B5243",
                                   "LAYERS_BOTH_ON=1B5940",
                                   "LAYERS_GRAPHICS_OFF=1B5941",
                                   "LAYERS_TEXT_OFF=1B5942",
                                   "LAYERS_BOTH_OFF=1B5943",
                                   "TRANSFER_TO_EE=1B58",
                                   "ZAP_GRAPHICS_SETTINGS=1B5A41",
                                   "ZAP_TEXT_SETTINGS=1B5A42",
                                   "ZAP_BOTH_SETTINGS=1B5A43",
                                   "REVERSE_LINES=1B52",
                                   "QDA_CLS=FE01FE80",
                                   "QDB_CLS=FE01FE80",
                                   "QDA_HOME=FE02",
                                   "QDB_HOME=FE02",
                                   "QDA_BLANK=FE08",
                                   "QDB_BLANK=FE08",
                                   "QDA_NO_CURSOR=FE0C",
                                   "QDB_NO_CURSOR=FE0C",
                                   "QDA_BLOCK_CURSOR=FE0D",
                                   "QDB_BLOCK_CURSOR=FE0D",
                                   "QDA_UL_CURSOR=FE0E",
                                   "QDB_UL_CURSOR=FE0E",
                                   "QDA_MOVE_LEFT=FE10",
                                   "QDB_MOVE_LEFT=FE10",
                                   "QDA_MOVE_RIGHT=FE14",
                                   "QDB_MOVE_RIGHT=FE14",
                                   "QDA_SCROLL_LEFT=FE18",
                                   "QDB_SCROLL_LEFT=FE18",
                                   "QDA_SCROLL_RIGHT=FE1C",
                                   "QDB_SCROLL_RIGHT=FE1C",
                                   "QDA_PREFIX=FE",
                                   "QDB_PREFIX=FE",
                                   "QDA_LINE1=FE80",
                                   "QDB_LINE1=FE80",
                                   "QDA_LINE2=FEC0",
                                   "QDB_LINE2=FEC0",
                                   "QDA_LINE3=FE94",
                                   "QDB_LINE3=FE94",
                                   "QDA_LINE4=FED4",
                                   "QDB_LINE4=FED4"};
  const auto table = CodeNameTable();
  ASSERT_EQ(table.size(), std::size(kExpected));
  for (size_t i = 0; i < table.size(); ++i) {
    std::string entry = std::string(table[i].name) + "=";
    for (unsigned char c : table[i].bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", c);
      entry += hex;
    }
    EXPECT_EQ(entry, kExpected[i]) << "order " << i + 1;
    // Every name is found by itself, so no earlier name or special form hides it.
    ByteString item(table[i].name);
    EXPECT_EQ(LookupCodeName(item), table[i].bytes) << table[i].name;
  }
}

}  // namespace
}  // namespace vantrel
