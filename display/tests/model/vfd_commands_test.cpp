// The VFD modules' command sets, Noritake's and Futaba's: byte inputs and the screens they leave,
// among them the bytes LCDd's serialVFD driver writes.
#include <gtest/gtest.h>

#include <string>

#include "screen_case.h"

namespace vantrel::display {
namespace {

using namespace std::string_literals;

// Twenty cells a row on two rows, so the cell positions that the position commands take run from 0
// to 39. Position 40 is the first one beyond the glass, as the cases below rely on.
constexpr ModuleSize kVfd{20, 2};
// LCDd's pattern of a horizontal bar's first dot column, as five bytes of 5x7 dots.
const std::string kLeftColumn =
    "!\x84\x10"
    "B"s +
    '\0';
// These are the rows kLeftColumn must turn into. 16 is bit 4, the leftmost of five dot columns,
// lit in the first seven rows; the eighth row stays dark.
constexpr std::array<uint8_t, 8> kLeftColumnRows{16, 16, 16, 16, 16, 16, 16, 0};

TEST(DisplayNoritakeTest, Commands) {
  // A worked position: ESC H 0x27 is cell 39, which is row 1, column 19 with 20 cells a row. 'x'
  // lands there, and 'y' wraps to row 0, column 0, leaving the cursor at {0, 1}. Fields a case
  // leaves out keep their defaults, and the loop below gives every case its size and set.
  const ScreenCase cases[] = {
      {.name = "LCDd's start: modes, luminance, position, blocks, and a cell skipped",
       .input = "\x1bI\x14\x11\x1bL\xff\x1bH"s + '\0' + "\x7f\x7f AB\tC",
       .rows = {"?? AB C"},
       .cursor = {0, 7},
       .not_modelled = {{"ESC L luminance", 1}}},
      {.name = "position counts the cells row by row from 0",
       .input = "\x1bH\x27xy",
       .rows = {"y", Repeat(' ', 19) + "x"},
       .cursor = {0, 1}},
      {.name = "position beyond the glass",
       .input = "ab\x1bH\x28"
                "c",
       .rows = {"abc"},
       .cursor = {0, 3},
       .not_modelled = {{"position beyond the glass", 1}}},
      {.name = "custom characters at 0 to 7",
       .input = "\x1b"
                "C\x01" +
                kLeftColumn + "\x01\x07",
       .rows = {"**"},
       .cursor = {0, 2}},
      {.name = "no custom character beyond 7",
       .input = "\x1b"
                "C\x08" +
                Repeat('\0', 5) + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .not_modelled = {{"ESC C character 8", 1}}},
      {.name = "vertical scroll mode",
       .input = "\x12"
                "A\x1bH\x14" +
                Repeat('z', 20) + "n",
       .rows = {Repeat('z', 20), "n"},
       .cursor = {1, 1}},
      {.name = "cursor on", .input = "\x15", .style = {.underline = true}},
      {.name = "cursor on and off", .input = "\x15\x14"},
      {.name = "backspace, line feed and carriage return",
       .input = "abc\x08X\nY\rZ",
       .rows = {"abX", "Z  Y"},
       .cursor = {1, 1}},
      {.name = "initialize clears and homes",
       .input = "abc\x15\x1bI"
                "d",
       .rows = {"d"},
       .cursor = {0, 1}},
      {.name = "initialize leaves vertical scroll mode",
       .input = "\x12\x1bI\x1bH\x14" + Repeat('z', 20) + "n",
       .rows = {"n", Repeat('z', 20)},
       .cursor = {0, 1}},
      {.name = "unknown commands, horizontal scrolling and code page characters are listed",
       .input = "\x1bZ"
                "a\x0c"
                "b\x13\xc8",
       .rows = {"ab?"},
       .cursor = {0, 3},
       .not_modelled =
           {{"ESC Z", 1}, {"byte 12", 1}, {"<19> horizontal scroll mode", 1}, {"glyph 200", 1}}},
      {.name = "a definition cut short at the end",
       .input = "a\x1b"
                "C\x01\x02",
       .rows = {"a"},
       .cursor = {0, 1}},
  };
  // Each case is copied out of the const table, so the loop can give it the module size and
  // command set before checking it.
  for (ScreenCase c : cases) {
    c.size = kVfd;
    c.command_set = "noritake";
    ExpectScreen(c);
  }
}

// Futaba's set uses single bytes where Noritake's uses ESC. 0x1F resets, 0x10 takes a cell
// position, and 0x03 defines a character at a code from 205 to 207, followed by five pattern
// bytes.
TEST(DisplayFutabaTest, Commands) {
  // A worked position: 0x10 0x14 is cell 20, the first of row 1, so 'x' leaves the cursor at {1,
  // 1}. In the custom case, 0xCD and 0xCF are codes 205 and 207. 0xD0 is 208, which has no glyph,
  // so it shows as '?' and is listed as not modelled.
  const ScreenCase cases[] = {
      {.name = "LCDd's start: modes, dimming, position, blocks, and a cell skipped",
       .input = "\x1f\x11\x14\x04\xff\x10"s + '\0' + "\x7f\x7f AB\tC",
       .rows = {"?? AB C"},
       .cursor = {0, 7},
       .not_modelled = {{"4 dimming", 1}}},
      {.name = "position counts the cells row by row from 0",
       .input = "\x10\x14x",
       .rows = {"", "x"},
       .cursor = {1, 1}},
      {.name = "position beyond the glass",
       .input = "ab\x10\x28"
                "c",
       .rows = {"abc"},
       .cursor = {0, 3},
       .not_modelled = {{"position beyond the glass", 1}}},
      {.name = "custom characters at 205 to 207",
       .input = "\x03\xcd" + kLeftColumn + "\xcd\xcf\xd0",
       .rows = {"**?"},
       .cursor = {0, 3},
       .not_modelled = {{"glyph 208", 1}}},
      {.name = "no custom character at another code",
       .input = "\x03"
                "A" +
                Repeat('\0', 5) + "a",
       .rows = {"a"},
       .cursor = {0, 1},
       .not_modelled = {{"3 character 65", 1}}},
      {.name = "vertical scroll mode",
       .input = "\x12"
                "A\x10\x14" +
                Repeat('z', 20) + "n",
       .rows = {Repeat('z', 20), "n"},
       .cursor = {1, 1}},
      {.name = "cursor on", .input = "\x15", .style = {.underline = true}},
      {.name = "reset clears, homes and hides the cursor",
       .input = "abc\x15\x1f"
                "d",
       .rows = {"d"},
       .cursor = {0, 1}},
      {.name = "reset leaves vertical scroll mode",
       .input = "\x12\x1f\x10\x14" + Repeat('z', 20) + "n",
       .rows = {"n", Repeat('z', 20)},
       .cursor = {0, 1}},
      {.name = "unknown control codes are listed",
       .input = "\x01"
                "a\x0c"
                "b",
       .rows = {"ab"},
       .cursor = {0, 2},
       .not_modelled = {{"byte 1", 1}, {"byte 12", 1}}},
      {.name = "a definition cut short at the end",
       .input = "a\x03\xcd\x01",
       .rows = {"a"},
       .cursor = {0, 1}},
  };
  // As in the Noritake loop, each copy takes the 20x2 size, here with the Futaba set.
  for (ScreenCase c : cases) {
    c.size = kVfd;
    c.command_set = "futaba";
    ExpectScreen(c);
  }
}

// LCDd's bars use the patterns it defines: five bytes, the lowest bit of the first the top left.
TEST(DisplayVfdTest, CustomPatternsFromFiveBytes) {
  // The same five pattern bytes go through each set's define command: Noritake's at code 1,
  // Futaba's at code 205.
  for (const char* name : {"noritake", "futaba"}) {
    DisplayModule module(kVfd, *FindCommandSet(name));
    module.Feed(std::string(name) == "noritake" ? "\x1b"
                                                  "C\x01" +
                                                      kLeftColumn
                                                : "\x03\xcd" + kLeftColumn);
    // Futaba's code 205 is the first of its custom characters, so its pattern is read back at
    // index 0. Noritake's index is the code itself.
    const int index = std::string(name) == "noritake" ? 1 : 0;
    EXPECT_EQ(module.Screen().CustomCharacter(index), kLeftColumnRows) << name;
  }
  // The bottom row of a vertical bar: bits 30 to 34.
  EXPECT_EQ(FiveBySevenRows(std::array<uint8_t, 5>{0, 0, 0, 0xC0, 0x07}),
            (std::array<uint8_t, 8>{0, 0, 0, 0, 0, 0, 31, 0}));
}

}  // namespace
}  // namespace vantrel::display
