// The customer pole displays' command sets, Epson's and AEDEX: byte inputs and the screens they
// leave, among them the bytes LCDd's serialPOS driver writes.
#include <gtest/gtest.h>

#include <string>

#include "screen_case.h"

namespace vantrel::display {
namespace {

using namespace std::string_literals;

// Every case in this file runs on a 20x2 pole. The loops set this size on each case, so no table
// row has to name it.
constexpr ModuleSize kPole{20, 2};

// US (31) and what follows it.
std::string Unit(std::initializer_list<int> bytes) {
  // Byte 31 starts an Epson unit command, and the bytes after it go in raw. Position arguments are
  // therefore a 1-based column and row given as bytes: Unit({'$', 3, 1}) puts the next character
  // at row 0, column 2.
  std::string command(1, '\x1f');
  for (const int byte : bytes) command += static_cast<char>(byte);
  return command;
}

TEST(DisplayEpsonTest, TextModesAndPositions) {
  // This is ESC @, which the second table shows clearing the screen, homing and hiding the cursor.
  const std::string initialize = "\x1b@";
  // LCDd writes a position as a two-digit column and a two-digit row in text, then a NUL, so
  // "0502" is column 5, row 2, and the 'x' lands at {1, 4}. A position that is out of range or not
  // a number, such as "1x01", still takes its bytes, is listed as beyond the glass and leaves the
  // cursor alone. A position cut short at the end of the input draws and lists nothing.
  const ScreenCase cases[] = {
      {.name = "text runs from the upper row on to the lower",
       .input = initialize + Repeat('a', 20) + "b",
       .rows = {Repeat('a', 20), "b"},
       .cursor = {1, 1}},
      {.name = "in overwrite mode from the lower row back to the upper",
       .input = initialize + Unit({'$', 20, 2}) + "xy",
       .rows = {"y", Repeat(' ', 19) + "x"},
       .cursor = {0, 1}},
      {.name = "vertical scroll mode moves the lower row up",
       .input = Unit({2}) + "A" + Unit({'$', 1, 2}) + Repeat('z', 20) + "n",
       .rows = {Repeat('z', 20), "n"},
       .cursor = {1, 1}},
      {.name = "a line feed on the lower row scrolls in vertical scroll mode",
       .input = Unit({2}) + "ab\nc\n",
       .rows = {"  c", ""},
       .cursor = {1, 3}},
      {.name = "a line feed on the lower row goes up in overwrite mode",
       .input = "ab\nc\nd",
       .rows = {"ab d", "  c"},
       .cursor = {0, 4}},
      {.name = "position as LCDd writes it, digits and a NUL",
       .input = "\x1f$0502"s + '\0' + "x",
       .rows = {"", "    x"},
       .cursor = {1, 5}},
      {.name = "position as bytes",
       .input = Unit({'$', 3, 1}) + "x",
       .rows = {"  x"},
       .cursor = {0, 3}},
      {.name = "position beyond the glass",
       .input = "ab" + Unit({'$', 21, 1}) + "c" + Unit({'$', 1, 3}) + "d",
       .rows = {"abcd"},
       .cursor = {0, 4},
       .not_modelled = {{"US $ beyond the glass", 2}}},
      {.name = "position digits that are no number",
       .input = "ab\x1f$1x01c",
       .rows = {"abc"},
       .cursor = {0, 3},
       .not_modelled = {{"US $ beyond the glass", 1}}},
      {.name = "position cut short at the end",
       .input = "ab" + Unit({'$', 5}),
       .rows = {"ab"},
       .cursor = {0, 2}},
      {.name = "horizontal scroll mode is listed",
       .input = Unit({3}) + "ab",
       .rows = {"ab"},
       .cursor = {0, 2},
       .not_modelled = {{"US <3> horizontal scroll mode", 1}}},
  };
  // Each case is copied so the loop can give it the pole's size and the Epson command set.
  for (ScreenCase c : cases) {
    c.size = kPole;
    c.command_set = "epson";
    ExpectScreen(c);
  }
}

// Traced for the third case: US 13 moves to the right end of the upper row, and 'X' fills column
// 19. US 'B' goes to the start of the lower row, where 'Y' is drawn. US 10 moves up one row, so
// 'Z' lands at column 1 of the upper row.
TEST(DisplayEpsonTest, CursorClearAndOtherCommands) {
  // Known commands skip their arguments without drawing them: US 'X' takes one, ESC '=' one and US
  // 'T' two. Unknown ESC and US letters take none, so the byte after them is text again. Stray
  // control bytes and characters with no glyph are listed by their value.
  const ScreenCase cases[] = {
      {.name = "backspace and tab move without erasing",
       .input = "abc\x08\x08X\x09Y",
       .rows = {"aXcY"},
       .cursor = {0, 4}},
      {.name = "home and carriage return",
       .input = "abc\x0bX" + Unit({'$', 3, 2}) + "cd\rY",
       .rows = {"Xbc", "Y cd"},
       .cursor = {1, 1}},
      {.name = "right end, bottom left and up",
       .input = Unit({13}) + "X" + Unit({'B'}) + "Y" + Unit({10}) + "Z",
       .rows = {" Z" + Repeat(' ', 17) + "X", "Y"},
       .cursor = {0, 2}},
      {.name = "clear",
       .input = "abc\x0c"
                "d",
       .rows = {"d"},
       .cursor = {0, 1}},
      {.name = "clear line keeps the other row",
       .input = "abc" + Unit({'$', 1, 2}) + "def\x18g",
       .rows = {"abc", "g"},
       .cursor = {1, 1}},
      {.name = "cursor on", .input = Unit({'C', 1}), .style = {.underline = true}},
      {.name = "cursor on and off", .input = Unit({'C', 1}) + Unit({'C', 0})},
      {.name = "cursor with another argument",
       .input = Unit({'C', 5}),
       .not_modelled = {{"US C 5", 1}}},
      {.name = "initialize clears, homes and hides the cursor",
       .input = "abc" + Unit({'C', 1}) + "\x1b@d",
       .rows = {"d"},
       .cursor = {0, 1}},
      {.name = "known commands are skipped with their arguments",
       .input = Unit({'X', 4}) +
                "a\x1b=\x02"
                "b" +
                Unit({'T', 12, 30}) + "c",
       .rows = {"abc"},
       .cursor = {0, 3},
       .not_modelled = {{"US X brightness", 1},
                        {"ESC = select peripheral", 1},
                        {"US T set time", 1}}},
      {.name = "unknown commands and control codes are listed",
       .input = Unit({'Z'}) + "a\x1bZ"
                              "b\x01"
                              "c\x7f",
       .rows = {"abc"},
       .cursor = {0, 3},
       .not_modelled = {{"US Z", 1}, {"ESC Z", 1}, {"byte 1", 1}, {"byte 127", 1}}},
      {.name = "the code page has no glyph here",
       .input = "a\xe9",
       .rows = {"a?"},
       .cursor = {0, 2},
       .not_modelled = {{"glyph 233", 1}}},
  };
  // The copy lets each case take the pole's size and the Epson command set.
  for (ScreenCase c : cases) {
    c.size = kPole;
    c.command_set = "epson";
    ExpectScreen(c);
  }
}

// AEDEX text comes inside commands: an attention code ("!#" at first), a command character, the
// text and a carriage return. Command 8 replaces the attention code. In the case after such a
// change, the five bytes of the old "!#1a" row command are listed as text, and only the row sent
// after "~`" is drawn.
TEST(DisplayAedexTest, RowsAndAttentionCodes) {
  // Rows hold 20 cells, and text past them is dropped rather than run on, yet after the upper row
  // overflows the cursor sits at {1, 0}. Text drawn before its carriage return stays drawn. An
  // empty command takes the carriage return as its command character and is listed as <13>. NULs
  // after a carriage return are neither drawn nor listed.
  const ScreenCase cases[] = {
      {.name = "LCDd's rows after its change of attention code",
       .input = "!#8~`\r\0\0~`1Hello\r\0~`2World\r\0"s,
       .rows = {"Hello", "World"},
       .cursor = {1, 5}},
      {.name = "a row command blanks its row first",
       .input = "!#1abcdef\r!#1xy\r",
       .rows = {"xy"},
       .cursor = {0, 2}},
      {.name = "both rows, the upper one first",
       .input = "!#4" + Repeat('a', 20) + "bc\r",
       .rows = {Repeat('a', 20), "bc"},
       .cursor = {1, 2}},
      {.name = "text beyond the row is dropped",
       .input = "!#2" + Repeat('a', 25) + "\r!#1b\r",
       .rows = {"b", Repeat('a', 20)},
       .cursor = {0, 1}},
      {.name = "text beyond the upper row is dropped, not run on to the lower",
       .input = "!#2b\r!#1" + Repeat('a', 25) + "\r",
       .rows = {Repeat('a', 20), "b"},
       .cursor = {1, 0}},
      {.name = "text outside a command is listed",
       .input = "Hi!#2x\r",
       .rows = {"", "x"},
       .cursor = {1, 1},
       .not_modelled = {{"text outside a command", 2}}},
      {.name = "after a change the old attention code is text",
       .input = "!#8~`\r!#1a\r~`1b\r",
       .rows = {"b"},
       .cursor = {0, 1},
       .not_modelled = {{"text outside a command", 5}}},
      {.name = "half an attention code is text",
       .input = "!x!#1y\r",
       .rows = {"y"},
       .cursor = {0, 1},
       .not_modelled = {{"text outside a command", 2}}},
      {.name = "other commands are listed and their text skipped",
       .input = "!#5scroll me\r!#2x\r",
       .rows = {"", "x"},
       .cursor = {1, 1},
       .not_modelled = {{"command 5", 1}}},
      {.name = "an empty command ends at its carriage return",
       .input = "!#\r!#1x\r",
       .rows = {"x"},
       .cursor = {0, 1},
       .not_modelled = {{"command <13>", 1}}},
      {.name = "a command cut short at the end",
       .input = "!#1ab",
       .rows = {"ab"},
       .cursor = {0, 2}},
      {.name = "an attention code cut short at the end", .input = "!#8~"},
  };
  // Each case is copied to give it the pole size and the AEDEX command set.
  for (ScreenCase c : cases) {
    c.size = kPole;
    c.command_set = "aedex";
    ExpectScreen(c);
  }
}

}  // namespace
}  // namespace vantrel::display
