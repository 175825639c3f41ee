// Pictures of what the module shows: a text frame and a PNG image of the glass.
#pragma once

#include <string>

#include "dot_font.h"
#include "screen_model.h"

namespace vantrel::display {

// What one cell shows, as one character in UTF-8: the character set's solid block as the full
// block U+2588; a custom character by its dots reduced to one braille character, each braille
// dot raised when any dot of its block is lit (blocks of two dot rows by the left or right half
// of the columns); any other code as the nearest Unicode character to its pattern in the ROM
// (RomText: ASCII as it is, "°" for A00's 223); '?' for a code without a glyph.
std::string CellCharacter(const ScreenModel& screen, int row, int column);

// The rows of the screen in a frame of ASCII lines, each cell one CellCharacter, every line
// ending in '\n'.
std::string TextSnapshot(const ScreenModel& screen);

// The dots of one cell as the glass shows them (the leftmost dot in bit cell_width - 1), with the
// cursor drawn in (a blinking block in its lit phase). Characters without a glyph show as a
// hollow box.
DotRows CellDots(const ScreenModel& screen, int row, int column);

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size of the PNG picture of a module of the given size.
PixelSize PngSnapshotSize(ModuleSize size);

struct PixelPosition {
  int x = 0;
  int y = 0;
};

// The top left pixel of a dot in the PNG picture; each dot is 3x3 pixels. Dot column 0 is the
// leftmost of the cell's Characters().cell_width dots.
PixelPosition PngDotPosition(CellPosition cell, int dot_row, int dot_column);

// Writes an RGB picture of the screen to path: 5x8 dots per cell with gaps between the cells
// (6x8 dots without gaps on glass of six-dot cells). LCD glass shows dark dots on yellow-green
// when the backlight is on, on a dark glass when it is off; VFD glass shows blue-green dots on
// black, dim ones when the display is dimmed (backlight off).
// Returns false when the file cannot be written; error then says why.
bool WritePngSnapshot(const ScreenModel& screen, const std::string& path, std::string& error);

// The same picture as WritePngSnapshot's, as the bytes of a PNG file; empty if libpng fails.
std::string PngPicture(const ScreenModel& screen);

// Whether a snapshot can be written to path, checked at the start of a run rather than found
// out at its end: its folder exists and takes new files, and a file already there may be
// replaced. Returns false with error saying why not.
bool CanWriteSnapshot(const std::string& path, std::string& error);

// Writes TextSnapshot to path, or a PNG picture when path ends in ".png".
bool WriteSnapshot(const ScreenModel& screen, const std::string& path, std::string& error);

}  // namespace vantrel::display
