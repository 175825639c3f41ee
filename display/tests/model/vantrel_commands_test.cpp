// The default command set: byte inputs and the screens they leave, one table per family of
// commands.
#include <gtest/gtest.h>

#include <string>

#include "screen_case.h"

namespace vantrel::display {
namespace {

using namespace std::string_literals;

// The position command for a cell, as the offset-number form writes it.
std::string Position(int row, int column, int columns = 20) {
  // The command is byte 16, then 64 plus the cell's offset counted row by row. Position(1, 1) on
  // 20 columns gives 16, 85, and 64 + 120 on 40 columns is row 3, column 0.
  return Bytes({16, 64 + row * columns + column});
}

// Here text wraps in screen order, from row 0 to rows 1, 2 and 3, and from the last cell back to
// home. Traced: 80 'x' fill a 20x4 screen, and the 81st character overwrites cell {0, 0}.
TEST(DisplayVantrelTest, TextAndWrapping) {
  const ScreenCase cases[] = {
      {.name = "text at home", .input = "Hi", .rows = {"Hi"}, .cursor = {0, 2}},
      {.name = "end of a row wraps to the next",
       .input = Repeat('a', 20) + "b",
       .rows = {Repeat('a', 20), "b"},
       .cursor = {1, 1}},
      {.name = "last row wraps to the first",
       .input = Repeat('x', 80) + "Z",
       .rows = {"Z"s + Repeat('x', 19), Repeat('x', 20), Repeat('x', 20), Repeat('x', 20)},
       .cursor = {0, 1}},
      {.name = "16x2 wraps after 16",
       .input = Repeat('a', 16) + "b",
       .rows = {Repeat('a', 16), "b"},
       .cursor = {1, 1},
       .size = {16, 2}},
      {.name = "40x4 crosses from row 2 to row 3",
       .input = Repeat('a', 80) + "b",
       .rows = {Repeat('a', 40), Repeat('a', 40), "b"},
       .cursor = {2, 1},
       .size = {40, 4}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// Backspace erases the cell it moves onto. From home it steps to the last cell, {3, 19}, and
// erases the 'z' there. A line feed keeps the column and goes from the last row to row 0. Offsets
// below 64, such as 48, and those at or past 64 + 80 on 20x4 are listed and leave the cursor where
// it was. The position command still takes its argument byte, so the 'X' after it is drawn at
// home.
TEST(DisplayVantrelTest, SingleByteCommands) {
  const ScreenCase cases[] = {
      {.name = "clear empties and homes",
       .input = "abc"s + Bytes({12}) + "d",
       .rows = {"d"},
       .cursor = {0, 1}},
      {.name = "home keeps the text",
       .input = "abc"s + Bytes({1}) + "Z",
       .rows = {"Zbc"},
       .cursor = {0, 1}},
      {.name = "backspace moves left and erases",
       .input = "abc"s + Bytes({8}),
       .rows = {"ab"},
       .cursor = {0, 2}},
      {.name = "backspace at home goes to the last cell",
       .input = "a"s + Position(3, 19) + "z"s + Bytes({1, 8}),
       .rows = {"a"},
       .cursor = {3, 19}},
      {.name = "carriage return",
       .input = "abc"s + Bytes({13}) + "Z",
       .rows = {"Zbc"},
       .cursor = {0, 1}},
      {.name = "line feed keeps the column",
       .input = "ab"s + Bytes({10}) + "c",
       .rows = {"ab", "  c"},
       .cursor = {1, 3}},
      {.name = "line feed from the last row",
       .input = Position(3, 0) + "x"s + Bytes({10}),
       .rows = {"", "", "", "x"},
       .cursor = {0, 1}},
      {.name = "underline cursor",
       .input = Bytes({5}),
       .cursor = {0, 0},
       .style = {.underline = true}},
      {.name = "blinking block cursor",
       .input = Bytes({6}),
       .cursor = {0, 0},
       .style = {.blink = true}},
      {.name = "no cursor", .input = Bytes({5, 4}), .cursor = {0, 0}},
      {.name = "backlight off", .input = Bytes({15}), .cursor = {0, 0}, .backlight = false},
      {.name = "backlight back on", .input = Bytes({15, 14}), .cursor = {0, 0}},
      {.name = "position row 2 col 2 of 20",
       .input = Position(1, 1) + "X",
       .rows = {"", " X"},
       .cursor = {1, 2}},
      {.name = "position on 16x2",
       .input = Bytes({16, 64 + 17}) + "X",
       .rows = {"", " X"},
       .cursor = {1, 2},
       .size = {16, 2}},
      {.name = "position on 40x4 row 4",
       .input = Bytes({16, 64 + 120}) + "X",
       .rows = {"", "", "", "X"},
       .cursor = {3, 1},
       .size = {40, 4}},
      {.name = "position below the offset",
       .input = Bytes({16, 48}) + "X",
       .rows = {"X"},
       .cursor = {0, 1},
       .not_modelled = {{"position 48", 1}}},
      {.name = "position past the last cell",
       .input = Bytes({16, 64 + 80}),
       .cursor = {0, 0},
       .not_modelled = {{"position 144", 1}}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// Each instruction follows byte 254. An address instruction is 128 plus a DDRAM address, and the
// lines start at 0, 64, 20 and 84 for rows 0 to 3, so 148 is 128 + 20, row 2. On 40x4 the two
// lower rows belong to a second controller. It stays addressed after a move into row 2, until a
// clear returns to the upper one.
TEST(DisplayVantrelTest, ControllerInstructions) {
  // Traced for the shift case: shifting left by one makes row 0 show addresses 1 to 20 and row 2
  // show addresses 21 to 39 and then 0. So 'a' appears at the end of row 2, and the cursor, at
  // address 3, shows in column 2. Cursor right from address 19 reaches address 20, which is row 2.
  const ScreenCase cases[] = {
      {.name = "clear", .input = "abc"s + Bytes({254, 1}), .cursor = {0, 0}},
      {.name = "home", .input = "abc"s + Bytes({254, 2}) + "Z", .rows = {"Zbc"}, .cursor = {0, 1}},
      {.name = "line 2 at 64",
       .input = Bytes({254, 192}) + "b",
       .rows = {"", "b"},
       .cursor = {1, 1}},
      {.name = "line 3 at 20",
       .input = Bytes({254, 148}) + "c",
       .rows = {"", "", "c"},
       .cursor = {2, 1}},
      {.name = "line 4 at 84",
       .input = Bytes({254, 212}) + "d",
       .rows = {"", "", "", "d"},
       .cursor = {3, 1}},
      {.name = "address within line 1",
       .input = Bytes({254, 128 + 5}) + "e",
       .rows = {"     e"},
       .cursor = {0, 6}},
      {.name = "20x2 line 2 at 64",
       .input = Bytes({254, 192}) + "b",
       .rows = {"", "b"},
       .cursor = {1, 1},
       .size = {20, 2}},
      {.name = "40x4 addresses the lower controller from row 3",
       .input = Bytes({16, 64 + 80, 254, 128 + 3}) + "x"s + Bytes({254, 192}) + "y",
       .rows = {"", "", "   x", "y"},
       .cursor = {3, 1},
       .size = {40, 4}},
      {.name = "40x4 clear returns to the upper controller",
       .input = Bytes({16, 64 + 80, 254, 1, 254, 192}) + "y",
       .rows = {"", "y"},
       .cursor = {1, 1},
       .size = {40, 4}},
      {.name = "entry mode decrement",
       .input = Position(0, 5) + Bytes({254, 4}) + "ab",
       .rows = {"    ba"},
       .cursor = {0, 3}},
      // The picture moves under a still cursor; row 3 continues row 1's DDRAM line.
      {.name = "entry mode with display shift",
       .input = Bytes({254, 7}) + "ab",
       .rows = {"", "", Repeat(' ', 18) + "ab"},
       .cursor = {0, 0}},
      {.name = "display off hides the text",
       .input = "Hi"s + Bytes({254, 8}),
       .cursor = {0, 2},
       .display_on = false},
      {.name = "display back on",
       .input = "Hi"s + Bytes({254, 8, 254, 12}),
       .rows = {"Hi"},
       .cursor = {0, 2}},
      {.name = "blinking block by instruction",
       .input = Bytes({254, 13}),
       .cursor = {0, 0},
       .style = {.blink = true}},
      {.name = "underline by instruction",
       .input = Bytes({254, 14}),
       .cursor = {0, 0},
       .style = {.underline = true}},
      {.name = "both cursors",
       .input = Bytes({254, 15}),
       .cursor = {0, 0},
       .style = {.underline = true, .blink = true}},
      {.name = "cursor left",
       .input = "abc"s + Bytes({254, 16}),
       .rows = {"abc"},
       .cursor = {0, 2}},
      {.name = "cursor right",
       .input = "abc"s + Bytes({254, 20}),
       .rows = {"abc"},
       .cursor = {0, 4}},
      {.name = "cursor right counts as the controller does",
       .input = Position(0, 19) + Bytes({254, 20}) + "x",
       .rows = {"", "", "x"},
       .cursor = {2, 1}},
      {.name = "display shift left",
       .input = "abc"s + Bytes({254, 24}),
       .rows = {"bc", "", Repeat(' ', 19) + "a"},
       .cursor = {0, 2}},
      {.name = "display shift right",
       .input = "abc"s + Bytes({254, 28}),
       .rows = {" abc"},
       .cursor = {0, 4}},
      {.name = "function set has no effect",
       .input = "a"s + Bytes({254, 0x38}) + "b",
       .rows = {"ab"},
       .cursor = {0, 2}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// Unknown controls and escapes are listed by their bytes and take no cell. ESC Z and ESC D take
// the byte after their letter, while ESC L and ESC R do not. ESC M takes '@' but not 'x', as the
// next test shows. A code from the upper half, such as 200, is drawn as '?' but is not listed.
TEST(DisplayVantrelTest, CommandsNotModelled) {
  const ScreenCase cases[] = {
      {.name = "unknown control byte",
       .input = "a"s + Bytes({17}) + "b",
       .rows = {"ab"},
       .cursor = {0, 2},
       .not_modelled = {{"byte 17", 1}}},
      {.name = "escape with mode byte",
       .input = Bytes({27, 'M', '@'}) + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .not_modelled = {{"ESC M@", 1}}},
      {.name = "bare escape R, then text",
       .input = Bytes({27, 'R'}) + "x",
       .rows = {"x"},
       .cursor = {0, 1},
       .not_modelled = {{"ESC R", 1}}},
      {.name = "download graphic",
       .input = Bytes({27, 'D', 'G'}),
       .cursor = {0, 0},
       .not_modelled = {{"ESC DG", 1}}},
      {.name = "counted and listed in order",
       .input = Bytes({27, 'L', 2, 27, 'Z', 'B', 27, 'L'}),
       .cursor = {0, 0},
       .not_modelled = {{"ESC L", 2}, {"byte 2", 1}, {"ESC ZB", 1}}},
      {.name = "instruction 0",
       .input = Bytes({254, 0}),
       .cursor = {0, 0},
       .not_modelled = {{"254 0", 1}}},
      {.name = "delete",
       .input = Bytes({127}),
       .cursor = {0, 0},
       .not_modelled = {{"byte 127", 1}}},
      {.name = "upper half from the character ROM, nothing listed",
       .input = Bytes({200}) + "a",
       .rows = {"?a"},
       .cursor = {0, 2}},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// An escape command split between two reads is listed once, as what it turned out to be.
TEST(DisplayVantrelTest, EscapeListedOnceComplete) {
  // The input arrives in two reads, to check that a command still pending between reads is listed
  // only once it is complete.
  DisplayModule module;
  module.Feed(Bytes({27, 'M'}));
  // Nothing is listed while ESC M waits for the byte that decides its length.
  EXPECT_EQ(module.Journal().NotModelled(), std::vector<NotModelledKind>{});
  module.Feed("x");
  // The 'x' is not part of the command, so plain ESC M is listed and the 'x' is drawn.
  EXPECT_EQ(module.Journal().NotModelled(), (std::vector<NotModelledKind>{{"ESC M", 1}}));
  EXPECT_EQ(module.Screen().RowText(0).substr(0, 2), "x ");
  module.Feed(Bytes({27, 'M'}));
  module.Feed("A");
  EXPECT_EQ(module.Journal().NotModelled(),
            (std::vector<NotModelledKind>{{"ESC M", 1}, {"ESC MA", 1}}));
  // Only the 'x' counts as a character, because the 'A' went into the command.
  EXPECT_EQ(module.Journal().CharacterCount(), 1u);
}

// Byte 7 adds to the bell count and to the journal's recent commands but takes no cell, so the 'a'
// between the two bells stays at column 0.
TEST(DisplayVantrelTest, BellIsCountedNotDrawn) {
  DisplayModule module;
  module.Feed(Bytes({7, 'a', 7}));
  const ScreenModel& screen = module.Screen();
  EXPECT_EQ(screen.BellCount(), 2);
  EXPECT_EQ(screen.RowText(0).substr(0, 2), "a ");
  EXPECT_EQ(module.Journal().RecentCommands().back(), "bell");
}

// 254 followed by 64 plus a CGRAM address sets where pattern bytes go, at eight rows per
// character. 64 + 8 starts character 1, so the sixteen bytes fill characters 1 and 2. Then 254
// with 128 + 2 returns to the screen at column 2, where 129 and 130 show as '*' in RowText.
TEST(DisplayVantrelTest, CustomCharactersFromCgram) {
  const std::array<uint8_t, 8> heart{0, 10, 31, 31, 31, 14, 4, 0};
  const std::array<uint8_t, 8> bar{12, 12, 4, 4, 4, 4, 12, 12};
  DisplayModule module;
  std::string input = "Hi"s + Bytes({254, 64 + 8});
  for (const uint8_t row : heart) input += static_cast<char>(row);
  // Still pattern data: bytes such as 12 and 4 do not clear or hide the cursor here.
  for (const uint8_t row : bar) input += static_cast<char>(row);
  input += Bytes({254, 128 + 2, 129, 130, 'x'});
  module.Feed(input);
  const ScreenModel& screen = module.Screen();

  EXPECT_EQ(screen.RowText(0).substr(0, 6), "Hi**x ");
  // The cell holds the byte that was sent, 129.
  EXPECT_EQ(screen.CodeAt(0, 2), 129);
  EXPECT_EQ(screen.CustomCharacter(1), heart);
  EXPECT_EQ(screen.CustomCharacter(2), bar);
  // Character 0 was never written, so it stays all zero.
  EXPECT_EQ(screen.CustomCharacter(0), (std::array<uint8_t, 8>{}));
  EXPECT_EQ(module.Journal().NotModelled(), std::vector<NotModelledKind>{});
  // Only the low five bits of a row are dots.
  module.Feed(Bytes({254, 64, 0xFF, 254, 128}));
  EXPECT_EQ(screen.CustomCharacter(0)[0], 0x1F);
}

}  // namespace
}  // namespace vantrel::display
