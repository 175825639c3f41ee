// The character generators of the modules: which dots and which Unicode character each code
// shows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dot_font.h"

namespace vantrel::display {

// The character ROM a module's controller draws codes from.
enum class CharacterRom {
  // Printable ASCII 32..126 only, in this program's own font: for the modules whose manuals give
  // no table of the codes above (their generators are not modelled).
  kAscii,
  // The HD44780's ROM code A00, the Japanese one that most modules ship with: ASCII but for the
  // yen sign at 92 and the arrows at 126 and 127, half-width katakana at 161-223 (223, the
  // semi-voiced mark, is the degree sign of status texts), Greek and other signs at 224-255 with
  // the full block at 255.
  kHd44780A00,
  // ROM code A02, the European one: symbols and arrows at 16-31, ASCII, Cyrillic and Greek at
  // 128-175, then ISO 8859-1 from 176 (degree 176).
  kHd44780A02,
};

// A ROM as the command line names it.
struct CharacterRomName {
  CharacterRom rom;
  std::string_view name;     // "a00"
  std::string_view summary;  // For the option's help.
};

// The ROMs a module built on the HD44780 may have, the default (A00) first.
std::span<const CharacterRomName> Hd44780Roms();
// The ROM named name ("a00", "a02"), or nothing.
std::optional<CharacterRom> FindHd44780Rom(std::string_view name);
// Whether rom is one of the HD44780's, which the command line lets the user choose.
bool IsHd44780Rom(CharacterRom rom);

// The dots of code in rom, the leftmost dot in bit 4; nothing for a code the ROM has no pattern
// for (below 16, where the controller shows its custom characters, and outside 32..126 of the
// ASCII font). The HD44780's codes without a pattern in the datasheet's table show blank.
std::optional<DotRows> RomGlyph(CharacterRom rom, uint8_t code);

// The Unicode character nearest to what code shows in rom, in UTF-8; empty when RomGlyph has
// no pattern for it.
std::string_view RomText(CharacterRom rom, uint8_t code);

}  // namespace vantrel::display
