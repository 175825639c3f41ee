// The Matrix Orbital command set: byte inputs and the screens they leave, among them the bytes
// LCDd's MtxOrb driver writes.
#include <gtest/gtest.h>

#include <string>

#include "screen_case.h"

namespace vantrel::display {
namespace {

using namespace std::string_literals;

// Every Matrix Orbital command starts with this byte. The tests treat every other byte, control
// codes included, as a character to draw.
constexpr int kPrefix = 254;

// 254 followed by a command letter and its argument bytes.
std::string Command(char letter, std::initializer_list<int> arguments = {}) {
  // The letter goes in as an int and Bytes narrows it back to a char, so a command is the prefix
  // byte followed by the letter's byte.
  std::string bytes = Bytes({kPrefix, letter});
  // Arguments are raw bytes, each narrowed to a char, so an argument may hold any value. The
  // contrast case passes the letter 'a' as its argument, and that 'a' is never drawn.
  for (const int argument : arguments) bytes += static_cast<char>(argument);
  return bytes;
}

// Position 1-based, column first, as the module counts.
std::string GoTo(int column, int row) {
  // The module counts 1-based, column then row, while ScreenCase cursors are 0-based, row then
  // column: GoTo(3, 2) followed by one character leaves the cursor at {1, 3}.
  return Command('G', {column, row});
}

TEST(DisplayMtxOrbTest, TextAndPositions) {
  // Line wrap stays off until 254 'C' arrives. Without it, text follows the controller's memory
  // order, so row 0 runs on into row 2, as the first case shows.
  const std::string wrap_on = Command('C');
  // Traced for the scrolling case: 'A' sits on row 0 and 'B' on row 1, then twenty 'z' fill row 3.
  // The 'n' past the last cell moves every row up one, which drops 'A' and leaves 'n' alone on row
  // 3 with the cursor at {3, 1}. A position beyond the glass, here column 21, leaves the cursor
  // where it was and is listed.
  const ScreenCase cases[] = {
      {.name = "at power-on text runs on in the controller's order",
       .input = Repeat('a', 20) + "bcdef",
       .rows = {Repeat('a', 20), "", "bcdef"},
       .cursor = {2, 5},
       .command_set = "mtxorb"},
      {.name = "line wrap goes to the next row",
       .input = wrap_on + Repeat('a', 20) + "b",
       .rows = {Repeat('a', 20), "b"},
       .cursor = {1, 1},
       .command_set = "mtxorb"},
      {.name = "line wrap goes from the last row to the first",
       .input = wrap_on + GoTo(20, 4) + "xy",
       .rows = {"y", "", "", Repeat(' ', 19) + "x"},
       .cursor = {0, 1},
       .command_set = "mtxorb"},
      {.name = "scrolling moves the rows up at the last cell",
       .input =
           wrap_on + Command('Q') + "A"s + GoTo(1, 2) + "B"s + GoTo(1, 4) + Repeat('z', 20) + "n",
       .rows = {"B", "", Repeat('z', 20), "n"},
       .cursor = {3, 1},
       .command_set = "mtxorb"},
      {.name = "scrolling off again",
       .input = wrap_on + Command('Q') + Command('R') + GoTo(20, 4) + "xy",
       .rows = {"y", "", "", Repeat(' ', 19) + "x"},
       .cursor = {0, 1},
       .command_set = "mtxorb"},
      {.name = "line wrap off again",
       .input = wrap_on + Command('D') + Repeat('a', 20) + "b",
       .rows = {Repeat('a', 20), "", "b"},
       .cursor = {2, 1},
       .command_set = "mtxorb"},
      {.name = "position is column then row, from 1",
       .input = GoTo(3, 2) + "x",
       .rows = {"", "  x"},
       .cursor = {1, 3},
       .command_set = "mtxorb"},
      {.name = "position on 40x4 row 3",
       .input = GoTo(40, 3) + "x"s + GoTo(1, 4) + "y",
       .rows = {"", "", Repeat(' ', 39) + "x", "y"},
       .cursor = {3, 1},
       .size = {40, 4},
       .command_set = "mtxorb"},
      {.name = "position on 16x2",
       .input = wrap_on + GoTo(16, 2) + "xy",
       .rows = {"y", Repeat(' ', 15) + "x"},
       .cursor = {0, 1},
       .size = {16, 2},
       .command_set = "mtxorb"},
      {.name = "position beyond the glass",
       .input = "ab"s + GoTo(21, 1) + "c",
       .rows = {"abc"},
       .cursor = {0, 3},
       .not_modelled = {{"FE G beyond the glass", 1}},
       .command_set = "mtxorb"},
      {.name = "home keeps the text",
       .input = "abc"s + Command('H') + "Z",
       .rows = {"Zbc"},
       .cursor = {0, 1},
       .command_set = "mtxorb"},
      {.name = "clear empties and homes",
       .input = "abc"s + Command('X') + "d",
       .rows = {"d"},
       .cursor = {0, 1},
       .command_set = "mtxorb"},
      {.name = "cursor left and right",
       .input = "abc"s + Command('L') + Command('L') + "Z"s + Command('M') + "Y",
       .rows = {"aZcY"},
       .cursor = {0, 4},
       .command_set = "mtxorb"},
      // No byte but 254 is a command: these are characters without a glyph here.
      {.name = "control bytes are characters",
       .input = "a"s + Bytes({10, 13}) + "b",
       .rows = {"a??b"},
       .cursor = {0, 4},
       .not_modelled = {{"glyph 10", 1}, {"glyph 13", 1}},
       .command_set = "mtxorb"},
      {.name = "the custom patterns are 0 to 7, and 8 is none of them",
       .input = Bytes({0, 8, 7}),
       .rows = {"*?*"},
       .cursor = {0, 3},
       .not_modelled = {{"glyph 8", 1}},
       .command_set = "mtxorb"},
  };
  // ExpectScreen builds a fresh module for each call, so no state carries from one row of the
  // table to the next.
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// These cases draw nothing, so the rows stay blank and the cursor stays at its default. 'K' turns
// off only the underline that 'J' set, and 'T' turns off the blink that 'S' set.
TEST(DisplayMtxOrbTest, CursorsAndBacklight) {
  // 'B' takes one argument, a count of minutes: 0 keeps the light on for good, and any other count
  // lights it too but is listed as a timer. Brightness is 254, then 153, then one level byte: 0 is
  // dark and 25 is lit.
  const ScreenCase cases[] = {
      {.name = "underline cursor",
       .input = Command('J'),
       .style = {.underline = true},
       .command_set = "mtxorb"},
      {.name = "blinking block cursor",
       .input = Command('S'),
       .style = {.blink = true},
       .command_set = "mtxorb"},
      {.name = "the two cursors go on and off apart",
       .input = Command('J') + Command('S') + Command('K'),
       .style = {.blink = true},
       .command_set = "mtxorb"},
      {.name = "both off",
       .input = Command('J') + Command('S') + Command('K') + Command('T'),
       .command_set = "mtxorb"},
      {.name = "backlight off", .input = Command('F'), .backlight = false, .command_set = "mtxorb"},
      {.name = "backlight on for good",
       .input = Command('F') + Command('B', {0}),
       .command_set = "mtxorb"},
      {.name = "backlight on for some minutes",
       .input = Command('F') + Command('B', {5}),
       .not_modelled = {{"FE B backlight timer", 1}},
       .command_set = "mtxorb"},
      {.name = "brightness 0 is dark",
       .input = Bytes({kPrefix, 153, 0}),
       .backlight = false,
       .command_set = "mtxorb"},
      {.name = "any other brightness is lit",
       .input = Bytes({kPrefix, 153, 0, kPrefix, 153, 25}),
       .command_set = "mtxorb"},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// Each unmodelled command still takes exactly its own argument bytes, so the text after it lands
// at column 0. 'h' takes none, '|' four, '=' two, 'P' one and 'N' nine, even with the out-of-range
// code 9.
TEST(DisplayMtxOrbTest, CommandsNotModelled) {
  const ScreenCase cases[] = {
      {.name = "contrast takes its argument",
       .input = Command('P', {'a'}) + "b",
       .rows = {"b"},
       .cursor = {0, 1},
       .not_modelled = {{"FE P contrast", 1}},
       .command_set = "mtxorb"},
      {.name = "the module's own bar graphs take their arguments",
       .input = Command('h') + Command('|', {1, 1, 0, 10}) + Command('=', {2, 7}) + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .not_modelled = {{"FE h horizontal bar init", 1},
                        {"FE | horizontal bar", 1},
                        {"FE = vertical bar", 1}},
       .command_set = "mtxorb"},
      {.name = "custom character beyond 7",
       .input = Command('N', {9, 1, 2, 3, 4, 5, 6, 7, 8}) + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .not_modelled = {{"FE N character 9", 1}},
       .command_set = "mtxorb"},
      {.name = "an unknown letter, then text",
       .input = Command('z') + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .not_modelled = {{"FE z", 1}},
       .command_set = "mtxorb"},
      {.name = "general purpose output, counted",
       .input = Command('V') + Command('W') + Command('V'),
       .not_modelled = {{"FE V output off", 2}, {"FE W output on", 1}},
       .command_set = "mtxorb"},
  };
  for (const ScreenCase& c : cases) ExpectScreen(c);
}

// What LCDd 0.5.9 wrote to the module (Type=lcd, hasAdjustableBacklight=no) when it started
// and drew its server screen.
TEST(DisplayMtxOrbTest, LcddServerScreen) {
  // These are LCDd's start-up bytes: clear, wrap on, scrolling off, blink off, contrast,
  // backlight, three module queries, output off, underline off, and then the text. The 255 bytes
  // show as '?' in RowText yet are not listed, because 255 has a glyph, the solid block the last
  // test checks.
  const std::string input = Command('X') + Command('C') + Command('R') + Command('T') +
                            Command('P', {0x7A}) + Command('B', {0}) + Command('7') + Command('6') +
                            Command('5') + Command('B', {0}) + Command('V') + Command('K') +
                            GoTo(1, 1) + GoTo(1, 1) + Bytes({255, 255}) + " LCDproc Server " +
                            Bytes({255, 255}) + GoTo(1, 2) + "Clients: 0"s + GoTo(1, 3) +
                            "Screens: 0";
  // The cursor ends just past "Screens: 0", on row 2 at column 10. Only five kinds are listed, so
  // both backlight commands with argument 0, the cursor commands and the positions are all
  // modelled.
  ExpectScreen({.name = "server screen",
                .input = input,
                .rows = {"?? LCDproc Server ??", "Clients: 0", "Screens: 0"},
                .cursor = {2, 10},
                .not_modelled = {{"FE P contrast", 1},
                                 {"FE 7 read module type", 1},
                                 {"FE 6 read firmware version", 1},
                                 {"FE 5 read serial number", 1},
                                 {"FE V output off", 1}},
                .command_set = "mtxorb"});
}

// Custom characters as LCDd's bars use them: patterns at codes 0..7, full cells as 255.
TEST(DisplayMtxOrbTest, CustomCharactersAndTheSolidBlock) {
  // The module is built directly rather than through ExpectScreen so the pattern tables can be
  // read, which ScreenCase does not check.
  DisplayModule module({20, 4}, *FindCommandSet("mtxorb"));
  // 0x18 fits within the five dot columns, so each stored row is the byte sent, unchanged.
  const DotRows two_dots{0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
  // The second definition shows the masking: 0xFF is stored as 0x1F and 0x21 as 0x01. After the
  // definitions, two 255s, the codes 2 and 0, and an 'x' are drawn.
  module.Feed(Command('N', {2, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18}) +
              Command('N', {0, 0xFF, 0, 0, 0, 0, 0, 0, 0x21}) + Bytes({255, 255, 2, 0, 'x'}));
  const ScreenModel& screen = module.Screen();
  // RowText shows the solid block 255 as '?' and the codes 0 to 7 as '*'. The sixth cell checks
  // that nothing was drawn after the 'x'.
  EXPECT_EQ(screen.RowText(0).substr(0, 6), "??**x ");
  EXPECT_EQ(screen.CustomCharacter(2), two_dots);
  // GlyphOf a custom code gives the pattern just defined for it.
  EXPECT_EQ(screen.GlyphOf(2), two_dots);
  // Five dots across: the high bits of a pattern row are dropped.
  EXPECT_EQ(screen.CustomCharacter(0), (DotRows{0x1F, 0, 0, 0, 0, 0, 0, 0x01}));
  // Code 255 is drawn as a full block of dots, though RowText has no character for it.
  EXPECT_EQ(screen.GlyphOf(255), (DotRows{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}));
  // Neither the two definitions nor code 255 are listed.
  EXPECT_EQ(module.Journal().NotModelled(), std::vector<NotModelledKind>{});
}

}  // namespace
}  // namespace vantrel::display
