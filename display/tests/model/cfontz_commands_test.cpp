// The Crystalfontz CFA632/CFA634 command set: byte inputs and the screens they leave, among them
// the bytes LCDd's CFontz driver writes.
#include <gtest/gtest.h>

#include <string>

#include "screen_case.h"

namespace vantrel::display {
namespace {

using namespace std::string_literals;

// Position 0-based, column first, as the module counts.
std::string GoTo(int column, int row) {
  // Byte 17 is followed by the column and then the row, both counted from 0. So GoTo(2, 1) lands
  // on the third cell of the second row, and one character later the case below expects the cursor
  // at {1, 3}.
  return Bytes({17, column, row});
}

// The cursor is {row, column}, and each entry in rows is one row's text from the top. In "text
// wraps", twenty a's fill the row, so b goes to row 1, column 0, leaving the cursor at {1, 1}. In
// "from the last row", y wraps from the bottom-right cell to the top-left. Byte 1 homes without
// clearing, and 11 blanks the cell under the cursor without moving it.
TEST(DisplayCfontzTest, TextAndPositions) {
  const ScreenCase cases[] = {
      {.name = "text wraps to the next row",
       .input = Repeat('a', 20) + "b",
       .rows = {Repeat('a', 20), "b"},
       .cursor = {1, 1},
       .command_set = "cfontz"},
      {.name = "from the last row to the first",
       .input = GoTo(19, 3) + "xy",
       .rows = {"y", "", "", Repeat(' ', 19) + "x"},
       .cursor = {0, 1},
       .command_set = "cfontz"},
      {.name = "position is column then row, from 0",
       .input = GoTo(2, 1) + "x",
       .rows = {"", "  x"},
       .cursor = {1, 3},
       .command_set = "cfontz"},
      {.name = "position on 16x2",
       .input = GoTo(15, 1) + "x",
       .rows = {"", Repeat(' ', 15) + "x"},
       .cursor = {0, 0},
       .size = {16, 2},
       .command_set = "cfontz"},
      {.name = "position beyond the glass",
       .input = "ab"s + GoTo(20, 0) + "c",
       .rows = {"abc"},
       .cursor = {0, 3},
       .not_modelled = {{"17 beyond the glass", 1}},
       .command_set = "cfontz"},
      {.name = "home keeps the text",
       .input = "abc"s + Bytes({1}) + "Z",
       .rows = {"Zbc"},
       .cursor = {0, 1},
       .command_set = "cfontz"},
      {.name = "form feed clears and homes",
       .input = "abc"s + Bytes({12}) + "d",
       .rows = {"d"},
       .cursor = {0, 1},
       .command_set = "cfontz"},
      {.name = "backspace moves left and erases",
       .input = "abc"s + Bytes({8}),
       .rows = {"ab"},
       .cursor = {0, 2},
       .command_set = "cfontz"},
      {.name = "delete in place keeps the cursor",
       .input = "abc"s + Bytes({1, 11}),
       .rows = {" bc"},
       .cursor = {0, 0},
       .command_set = "cfontz"},
      {.name = "line feed keeps the column",
       .input = "ab"s + Bytes({10}) + "c",
       .rows = {"ab", "  c"},
       .cursor = {1, 3},
       .command_set = "cfontz"},
      {.name = "carriage return",
       .input = "abc"s + Bytes({13}) + "Z",
       .rows = {"Zbc"},
       .cursor = {0, 1},
       .command_set = "cfontz"},
      {.name = "null is ignored",
       .input = "a"s + Bytes({0}) + "b",
       .rows = {"ab"},
       .cursor = {0, 2},
       .command_set = "cfontz"},
      {.name = "hidden display keeps its text",
       .input = "Hi"s + Bytes({2}),
       .cursor = {0, 2},
       .display_on = false,
       .command_set = "cfontz"},
      {.name = "restored display",
       .input = "Hi"s + Bytes({2, 3}),
       .rows = {"Hi"},
       .cursor = {0, 2},
       .command_set = "cfontz"},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// Byte 5 alone gives the underline and 6 the blinking block. After 5, byte 7 leaves only the
// inverting style, and 4 leaves no style at all. Byte 14 takes a level: 0 turns the backlight off,
// and a later 14 10 lights it again.
TEST(DisplayCfontzTest, CursorsAndBacklight) {
  const ScreenCase cases[] = {
      {.name = "underline cursor",
       .input = Bytes({5}),
       .style = {.underline = true},
       .command_set = "cfontz"},
      {.name = "block cursor",
       .input = Bytes({6}),
       .style = {.blink = true},
       .command_set = "cfontz"},
      {.name = "inverting block cursor",
       .input = Bytes({5, 7}),
       .style = {.inverting = true},
       .command_set = "cfontz"},
      {.name = "hidden cursor", .input = Bytes({5, 4}), .command_set = "cfontz"},
      {.name = "backlight 0 is dark",
       .input = Bytes({14, 0}) + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .backlight = false,
       .command_set = "cfontz"},
      {.name = "any other level is lit", .input = Bytes({14, 0, 14, 10}), .command_set = "cfontz"},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// Each command swallows its argument bytes before it is logged as not modelled, so none of them
// shows: 15 eats the 'a', 30 eats 1 and 'a', and 25 with slot 8 still eats eight pattern bytes.
// Repeating 26 counts it twice. In the text rows, codes 128 to 135 read as '*' and a code with no
// glyph reads as '?'.
TEST(DisplayCfontzTest, CommandsNotModelled) {
  const ScreenCase cases[] = {
      {.name = "contrast takes its argument",
       .input = Bytes({15, 'a'}) + "b",
       .rows = {"b"},
       .cursor = {0, 1},
       .not_modelled = {{"15 contrast", 1}},
       .command_set = "cfontz"},
      {.name = "data for the controller takes two",
       .input = Bytes({30, 1, 'a'}) + "b",
       .rows = {"b"},
       .cursor = {0, 1},
       .not_modelled = {{"30 controller data", 1}},
       .command_set = "cfontz"},
      {.name = "reboot, scrolling and wrap off, counted",
       .input = Bytes({26, 26, 19, 24}),
       .not_modelled = {{"26 reboot", 2}, {"19 scroll on", 1}, {"24 wrap off", 1}},
       .command_set = "cfontz"},
      {.name = "an unused code",
       .input = Bytes({16}),
       .not_modelled = {{"byte 16", 1}},
       .command_set = "cfontz"},
      {.name = "custom character beyond 7",
       .input = Bytes({25, 8, 1, 2, 3, 4, 5, 6, 7, 8}) + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .not_modelled = {{"25 character 8", 1}},
       .command_set = "cfontz"},
      {.name = "upper half without a glyph",
       .input = Bytes({200}),
       .rows = {"?"},
       .cursor = {0, 1},
       .not_modelled = {{"glyph 200", 1}},
       .command_set = "cfontz"},
      {.name = "the custom patterns are 128 to 135, and 136 is none of them",
       .input = Bytes({128, 136, 135}),
       .rows = {"*?*"},
       .cursor = {0, 3},
       .not_modelled = {{"glyph 136", 1}},
       .command_set = "cfontz"},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// What LCDd 0.5.9 wrote to the module (firmware before 2.0) when it started and drew a title,
// a string and a horizontal bar of 37 dots.
TEST(DisplayCfontzTest, LcddFrameWithABar) {
  // 15 and 14 each carry one argument byte, here 56 and 100. Of these bytes, only the contrast is
  // expected in the not-modelled list below.
  std::string input = Bytes({4, 23, 20, 15, 56, 14, 100});
  for (int index = 1; index <= 6; ++index) {
    // This lights the index leftmost dots of a six-dot row. Index 1 gives 0x7E0 & 0x3F = 0x20,
    // index 3 gives 0x1F8 & 0x3F = 0x38, and index 6 gives 0x3F.
    const int row = (0x3F << (6 - index)) & 0x3F;
    // Byte 25, the slot, seven identical dot rows and a dark eighth. Slot n is then shown by code
    // 128 + n, as with 0x86 and 0x81 below.
    input += Bytes({25, index, row, row, row, row, row, row, row, 0});
  }
  // The 37-dot bar is six full cells of 0x86 (36 dots) and one cell of 0x81 (one dot). The 0xFF
  // bytes have no glyph in this font and read as '?'. The twenty spaces after GoTo(0, 3) fill the
  // bottom row, so the cursor wraps back to {0, 0}.
  input += Bytes({4}) + GoTo(0, 0) + GoTo(0, 0) + Bytes({255, 255}) + " Hello " +
           std::string(11, '\xff') + GoTo(0, 1) + "abc xyz"s + Repeat(' ', 13) + GoTo(0, 2) +
           std::string(6, '\x86') + "\x81"s + Repeat(' ', 13) + GoTo(0, 3) + Repeat(' ', 20);
  ExpectScreen({.name = "title, string and bar",
                .input = input,
                .rows = {"?? Hello ???????????", "abc xyz", "*******"},
                .cursor = {0, 0},
                .not_modelled = {{"15 contrast", 1}},
                .command_set = "cfontz"});

  // A separate module is fed the same bytes so that the stored custom patterns, which the text
  // rows only show as '*', can be read as dots.
  DisplayModule module({20, 4}, *FindCommandSet("cfontz"));
  module.Feed(input);
  const ScreenModel& screen = module.Screen();
  // Six dots across: a full bar cell and one of a single dot, the leftmost.
  EXPECT_EQ(screen.GlyphOf(0x86), (DotRows{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0}));
  // 0x20 is the leftmost bit of a six-dot row, the single dot of slot 1.
  EXPECT_EQ(screen.GlyphOf(0x81), (DotRows{0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0}));
  // The built-in font keeps to the five dots right of the gap.
  EXPECT_EQ(screen.GlyphOf('A'), BuiltInGlyph('A'));
}

}  // namespace
}  // namespace vantrel::display
