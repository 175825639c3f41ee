/*
 * Checks the character ROM tables against patterns drawn by hand: RomGlyph gives a code's eight
 * dot rows, or nothing where the ROM has no pattern, and RomText gives the same code as UTF-8
 * text. The HD44780 A00 and A02 ROMs are compared with patterns drawn in '#' and '.', and their
 * codes 0 to 15 are left to the controller's custom characters. The plain ASCII font, the lookup
 * of ROM names and the ROM each command set gives a DisplayModule come next. The file ends with a
 * degree sign fed through the default set.
 */
#include "character_rom.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "display_module.h"

namespace vantrel::display {
namespace {

// A pattern drawn as the datasheet draws it, '#' a lit dot, top row first.
DotRows Drawn(const std::array<const char*, 8>& rows) {
  // Bit 4 is the leftmost column and bit 0 the rightmost, so ".###." becomes 0x0E and "#####"
  // becomes 0x1F. Only the first five characters of each row are read.
  DotRows dots{};
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 5; ++column) {
      if (rows[row][column] == '#') dots[row] |= static_cast<uint8_t>(1 << (4 - column));
    }
  }
  return dots;
}

// One ROM code with its expected pattern, drawn top row first, and the UTF-8 text RomText must
// return for it.
struct GlyphCase {
  const char* name;
  CharacterRom rom;
  uint8_t code;
  std::array<const char*, 8> rows;
  std::string text;
};

TEST(CharacterRomTest, KnownPatternsAreTheDatasheetsWithTheirNearestUnicodeCharacter) {
  const GlyphCase cases[] = {
      {"A00 degree sign (the semi-voiced mark)",
       CharacterRom::kHd44780A00,
       0xDF,
       {"###..", "#.#..", "###..", ".....", ".....", ".....", ".....", "....."},
       "°"},
      {"A00 full block",
       CharacterRom::kHd44780A00,
       0xFF,
       {"#####", "#####", "#####", "#####", "#####", "#####", "#####", "#####"},
       "█"},
      {"A00 right arrow instead of the tilde",
       CharacterRom::kHd44780A00,
       0x7E,
       {".....", "..#..", "...#.", "#####", "...#.", "..#..", ".....", "....."},
       "→"},
      {"A00 left arrow",
       CharacterRom::kHd44780A00,
       0x7F,
       {".....", "..#..", ".#...", "#####", ".#...", "..#..", ".....", "....."},
       "←"},
      {"A00 yen sign instead of the backslash",
       CharacterRom::kHd44780A00,
       0x5C,
       {"#...#", ".#.#.", "#####", "..#..", "#####", "..#..", "..#..", "....."},
       "¥"},
      {"A00 katakana a",
       CharacterRom::kHd44780A00,
       0xB1,
       {"#####", "....#", "..#.#", "..##.", "..#..", "..#..", ".#...", "....."},
       "ｱ"},
      {"A00 katakana shi",
       CharacterRom::kHd44780A00,
       0xBC,
       {".....", "##...", "....#", "##..#", "....#", "...#.", "###..", "....."},
       "ｼ"},
      {"A00 ASCII letter",
       CharacterRom::kHd44780A00,
       'A',
       {".###.", "#...#", "#...#", "#...#", "#####", "#...#", "#...#", "....."},
       "A"},
      {"A00 code without a pattern shows blank",
       CharacterRom::kHd44780A00,
       0x90,
       {".....", ".....", ".....", ".....", ".....", ".....", ".....", "....."},
       " "},
      {"A02 degree sign",
       CharacterRom::kHd44780A02,
       0xB0,
       {".##..", "#..#.", "#..#.", "#..#.", ".##..", ".....", ".....", "....."},
       "°"},
      {"A02 backslash and tilde as in ASCII",
       CharacterRom::kHd44780A02,
       0x5C,
       {".....", "#....", ".#...", "..#..", "...#.", "....#", ".....", "....."},
       "\\"},
      {"A02 y with diaeresis where A00 has the block",
       CharacterRom::kHd44780A02,
       0xFF,
       {".....", ".#.#.", ".....", "#...#", "#...#", ".####", "....#", ".###."},
       "ÿ"},
      {"A02 up arrow among the symbols below 32",
       CharacterRom::kHd44780A02,
       0x18,
       {".....", "..#..", ".###.", "#.#.#", "..#..", "..#..", "..#..", "..#.."},
       "↑"},
      {"A02 Cyrillic",
       CharacterRom::kHd44780A02,
       0x80,
       {".....", "#####", "#...#", "#....", "####.", "#...#", "#...#", "####."},
       "Б"},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RomGlyph(c.rom, c.code), Drawn(c.rows));
    EXPECT_EQ(RomText(c.rom, c.code), c.text);
  }
}

TEST(CharacterRomTest, CodesBelowSixteenAreTheControllersCustomCharactersNotTheRoms) {
  for (const CharacterRom rom : {CharacterRom::kHd44780A00, CharacterRom::kHd44780A02}) {
    for (int code = 0; code < 16; ++code) {
      EXPECT_FALSE(RomGlyph(rom, static_cast<uint8_t>(code))) << code;
      EXPECT_EQ(RomText(rom, static_cast<uint8_t>(code)), "") << code;
    }
  }
}

// Masking with 0xC0 keeps the top two bits of the first byte. The pattern 10 there marks a UTF-8
// continuation byte, which cannot start a character.
TEST(CharacterRomTest, EveryHd44780CodeFromSixteenOnHasAPatternAndOneCharacter) {
  for (const CharacterRom rom : {CharacterRom::kHd44780A00, CharacterRom::kHd44780A02}) {
    for (int code = 16; code < 256; ++code) {
      SCOPED_TRACE(code);
      EXPECT_TRUE(RomGlyph(rom, static_cast<uint8_t>(code)));
      const std::string_view text = RomText(rom, static_cast<uint8_t>(code));
      ASSERT_FALSE(text.empty());
      // One character: a lead byte, then only continuation bytes (or a combining mark's).
      EXPECT_NE(static_cast<uint8_t>(text[0]) & 0xC0, 0x80);
    }
  }
}

// In A00, 0x7E is a right arrow, but the ASCII font shows '~' with the built-in glyph. It also has
// neither a pattern nor text for 0xDF, A00's degree sign.
TEST(CharacterRomTest, TheAsciiFontHasNothingOutsidePrintableAscii) {
  EXPECT_FALSE(RomGlyph(CharacterRom::kAscii, 0xDF));
  EXPECT_EQ(RomText(CharacterRom::kAscii, 0xDF), "");
  EXPECT_EQ(RomText(CharacterRom::kAscii, '~'), "~");
  EXPECT_EQ(RomGlyph(CharacterRom::kAscii, '~'), BuiltInGlyph('~'));
}

// The lower-case names "a00" and "a02" are found, while "A01" names no ROM. The first entry of the
// name list is A00.
TEST(CharacterRomTest, NamesOnTheCommandLine) {
  EXPECT_EQ(FindHd44780Rom("a00"), CharacterRom::kHd44780A00);
  EXPECT_EQ(FindHd44780Rom("a02"), CharacterRom::kHd44780A02);
  EXPECT_FALSE(FindHd44780Rom("A01"));
  EXPECT_FALSE(FindHd44780Rom(""));
  EXPECT_EQ(Hd44780Roms().front().rom, CharacterRom::kHd44780A00);
}

// chosen is the ROM passed to DisplayModule, nullopt when none is passed. expected is the ROM the
// module's screen reports once it is built.
struct ModuleRomCase {
  const char* name;
  const char* command_set;
  std::optional<CharacterRom> chosen;
  CharacterRom expected;
};

// The vantrel and mtxorb sets take a chosen ROM, and vantrel falls back to A00 when none is
// chosen. cfontz, epson and noritake report kAscii whatever is chosen.
TEST(CharacterRomTest, TheHd44780SetsTakeTheChosenRomAndTheOthersKeepTheirOwn) {
  const ModuleRomCase cases[] = {
      {"default set, A00 unless chosen", "vantrel", std::nullopt, CharacterRom::kHd44780A00},
      {"default set, A02 chosen", "vantrel", CharacterRom::kHd44780A02, CharacterRom::kHd44780A02},
      {"Matrix Orbital, A02 chosen", "mtxorb", CharacterRom::kHd44780A02,
       CharacterRom::kHd44780A02},
      {"Crystalfontz keeps its own font", "cfontz", CharacterRom::kHd44780A02,
       CharacterRom::kAscii},
      {"a pole display keeps its own", "epson", CharacterRom::kHd44780A02, CharacterRom::kAscii},
      {"a VFD keeps its own", "noritake", std::nullopt, CharacterRom::kAscii},
  };
  for (const ModuleRomCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DisplayModule module({20, 4}, *FindCommandSet(c.command_set), c.chosen);
    EXPECT_EQ(module.Screen().Characters().rom, c.expected);
  }
}

TEST(CharacterRomTest, AStatusTextWithTheDegreeSignIsModelledOnTheDefaultSet) {
  DisplayModule module;
  // The literal is split because a hex escape takes every hex digit that follows it. Written as
  // one string, "\xDFC" would be read as a single escape rather than 0xDF followed by 'C'.
  module.Feed(
      "21\xDF"
      "C");
  // The degree sign must come out as A00's pattern and leave nothing in the journal's not-modelled
  // list.
  EXPECT_EQ(module.Screen().GlyphOf(0xDF), RomGlyph(CharacterRom::kHd44780A00, 0xDF));
  EXPECT_TRUE(module.Journal().NotModelled().empty());
}

}  // namespace
}  // namespace vantrel::display
