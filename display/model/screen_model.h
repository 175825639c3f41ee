// The glass of a character display and the HD44780-style controller behind it: what every
// command set drives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character_rom.h"
#include "dot_font.h"

namespace vantrel::display {

// The module sizes that exist as products.
struct ModuleSize {
  int columns = 20;
  int rows = 4;
  friend bool operator==(const ModuleSize&, const ModuleSize&) = default;
};

// Parses "COLSxROWS" (16x2, 20x2, 20x4, 40x2, 40x4). Returns nothing for any other text.
std::optional<ModuleSize> ParseModuleSize(std::string_view text);

// The sizes that ParseModuleSize accepts, as text for messages: "16x2, 20x2, 20x4, 40x2, 40x4".
std::string SupportedSizes();

struct CursorStyle {
  bool underline = false;
  bool blink = false;      // A blinking block.
  bool inverting = false;  // A steady block that inverts the dots beneath it.
  friend bool operator==(const CursorStyle&, const CursorStyle&) = default;
};

struct CellPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// What the glass is made of, for the pictures: a liquid crystal behind a yellow-green backlight,
// or vacuum fluorescent dots that glow green on black.
enum class Glass { kLcd, kVfd };

// How a module's firmware and character generator show codes.
struct CharacterSet {
  // The custom patterns (custom_count of them, at most eight) show at this code and the ones
  // after it.
  uint8_t first_custom_code = 128;
  int custom_count = 8;
  // The code of the firmware's solid block, if it has one; it stands before the ROM.
  std::optional<uint8_t> solid_block = std::nullopt;
  // The character generator of the other codes. Codes it has no pattern for are drawn as a
  // hollow box and listed as not modelled.
  CharacterRom rom = CharacterRom::kAscii;
  // Dots across a cell: 5, or 6 on glass without gaps between the cells, where the first dot
  // column is the gap that the built-in font leaves dark and custom patterns may light.
  int cell_width = 5;
  Glass glass = Glass::kLcd;
};

// Where writing goes at the end of a row.
enum class LineEnd {
  kNextRow,     // The firmware keeps text on the glass: the next row, after the last the first.
  kController,  // The controller's own address counting (row 1 runs on into row 3 on a 20x4).
};

// The screen of a character module: DDRAM of one controller (two on 40x4), CGRAM, the cursor
// and the backlight, with the operations that firmwares build their commands from. What arrived
// is recorded apart, by the parsers, in the module's EventJournal.
//
// Addresses: DDRAM lines start at 0 and 64 and hold 40 cells each. Rows of a 20x4 module start
// at 0, 64, 20, 84; of two-row modules at 0 and 64. A 40x4 module is two 40x2 controllers, one for
// rows 1-2 and one for rows 3-4; a DDRAM address goes to the controller that holds the cursor,
// while cell positioning moves the cursor between them, and clear and home return it to the
// upper one.
class ScreenModel {
 public:
  ScreenModel(ModuleSize size, CharacterSet characters);

  ModuleSize Size() const { return size_; }
  const CharacterSet& Characters() const { return characters_; }
  // The character code shown in a cell (after display shift), or 32 when the display is off.
  uint8_t CodeAt(int row, int column) const;
  // A row as text: characters 32..126 as they are, custom characters as '*', other codes '?'
  // (whatever the ROM shows for them).
  std::string RowText(int row) const;
  // The cursor's cell on the glass, or nothing when it stands at an address that is not shown.
  std::optional<CellPosition> Cursor() const;
  CursorStyle Style() const { return cursor_style_; }
  bool DisplayOn() const { return display_on_; }
  bool BacklightOn() const { return backlight_on_; }
  int BellCount() const { return bell_count_; }
  // The eight rows of a custom character, 0..7, top row first, in the cell's width of bits.
  std::array<uint8_t, 8> CustomCharacter(int index) const;
  // Whether code is drawn from CGRAM, and which pattern it shows.
  std::optional<int> CustomIndexOf(uint8_t code) const;
  // The dots of code (a custom pattern or the built-in font), the leftmost dot in bit
  // cell_width - 1; nothing for a code without a glyph here.
  std::optional<DotRows> GlyphOf(uint8_t code) const;

  // Firmware operations on cells.

  // Writes code at the cursor and moves on as the entry mode and the line end say. A code
  // without a glyph here is written all the same (GlyphOf says so).
  void Write(uint8_t code);
  void MoveTo(CellPosition cell);
  // One cell forward or back along the glass, wrapping between rows.
  void Step(bool forward);
  // Back one cell and blank it.
  void Backspace();
  // Blanks the cell at the cursor, which stays.
  void EraseAtCursor();
  // Down one row in the same column: from the last row to the first, or with scrolling the rows
  // move up and the cursor stays on a blank last row.
  void LineFeed();
  void CarriageReturn();
  // Blank DDRAM, no display shift, increment mode, cursor home.
  void Clear();
  // Blanks one row of the glass; the cursor stays.
  void ClearRow(int row);
  void SetLineEnd(LineEnd line_end) { line_end_ = line_end; }
  // With scrolling, writing past the last cell moves every row up and continues on a blank
  // last row; without it, writing continues at the first cell.
  void SetScrolling(bool on) { scrolling_ = on; }
  void SetStyle(CursorStyle style) { cursor_style_ = style; }
  void SetDisplayOn(bool on) { display_on_ = on; }
  void SetBacklight(bool on);
  void RingBell();
  // Stores a pattern in CGRAM; only the low cell_width bits of each row are dots.
  void DefineCharacter(int index, const std::array<uint8_t, 8>& rows);

  // The controller's own interface.

  // Runs an HD44780 instruction (clear, home, entry mode, display control, shift, function set,
  // CGRAM and DDRAM address). Returns its name as the latest commands list it, or nothing for 0,
  // which is no instruction.
  std::optional<std::string_view> Instruction(uint8_t instruction);
  // Whether data goes to CGRAM: after a CGRAM address, until a DDRAM address, clear or home.
  bool CgramSelected() const { return data_target_ == DataTarget::kCgram; }
  // A data byte while CGRAM is selected: one pattern row, then the address moves on.
  void WriteCgram(uint8_t row_bits);

 private:
  enum class DataTarget { kDdram, kCgram };
  struct Address {
    int controller = 0;
    int value = 0;  // 0..127.
  };

  void Advance(bool forward);
  void StepAddress(bool forward);
  void ScrollUp();
  void SetDdramAddress(int address);
  uint8_t& CellCode(CellPosition cell);
  uint8_t DotMask() const;
  std::optional<CellPosition> CellOf(Address address, int shift) const;
  Address AddressOf(CellPosition cell) const;
  int RowStart(int row) const;
  int RowController(int row) const;

  ModuleSize size_;
  CharacterSet characters_;
  // DDRAM of each controller, indexed by address (0..39 and 64..103 are the real cells).
  std::vector<std::array<uint8_t, 128>> ddram_;
  std::array<uint8_t, 64> cgram_{};
  Address cursor_;
  int cgram_address_ = 0;
  DataTarget data_target_ = DataTarget::kDdram;
  bool increment_ = true;
  bool shift_on_entry_ = false;
  int display_shift_ = 0;  // Cells the picture has moved left.
  LineEnd line_end_ = LineEnd::kNextRow;
  bool scrolling_ = false;
  CursorStyle cursor_style_;
  bool display_on_ = true;
  bool backlight_on_ = true;
  int bell_count_ = 0;
};

}  // namespace vantrel::display
