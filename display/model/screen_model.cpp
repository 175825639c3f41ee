/*
 * Models the DDRAM and CGRAM of one or two HD44780-style controllers and maps their addresses to
 * cells on the glass. Cell operations (MoveTo, Step, LineFeed, ScrollUp) work in rows and columns
 * through AddressOf, while the controller interface (Instruction, StepAddress, WriteCgram) works
 * on raw addresses. CellOf turns an address back into a cell, or nothing when the glass does not
 * show it. Display shift only changes what CodeAt and Cursor read, never where data is stored.
 */
#include "screen_model.h"

#include <charconv>

namespace vantrel::display {
namespace {

constexpr ModuleSize kSupportedSizes[] = {{16, 2}, {20, 2}, {20, 4}, {40, 2}, {40, 4}};
constexpr int kLineLength = 40;  // Cells of one DDRAM line.
constexpr int kSecondLine = 64;  // Address of the second DDRAM line.
// The controller's instructions, each known by its highest set bit; the bits below it are the
// instruction's flags or address.
enum : uint8_t {
  kClearDisplay = 0x01,
  kReturnHome = 0x02,
  kEntryModeSet = 0x04,
  kDisplayControl = 0x08,
  kCursorOrDisplayShift = 0x10,
  kFunctionSet = 0x20,
  kSetCgramAddress = 0x40,
  kSetDdramAddress = 0x80,
};
// The flags of entry mode set, display control, and cursor or display shift.
enum : uint8_t { kEntryShiftsDisplay = 0x01, kEntryIncrements = 0x02 };
enum : uint8_t { kCursorBlinks = 0x01, kCursorOn = 0x02, kDisplayOn = 0x04 };
enum : uint8_t { kShiftRight = 0x04, kShiftDisplay = 0x08 };
constexpr DotRows kSolidBlock{0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};

// A remainder that is never negative for a positive divisor, so stepping back wraps: Modulo(-1,
// 40) is 39.
int Modulo(int value, int divisor) {
  return ((value % divisor) + divisor) % divisor;
}

}  // namespace

// Each number must fill its side of the 'x' exactly, so "20x4 " and "20x" fail, and "24x2" parses
// but is refused as unsupported.
std::optional<ModuleSize> ParseModuleSize(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  ModuleSize size;
  const auto columns = std::from_chars(text.data(), text.data() + x, size.columns);
  const auto rows = std::from_chars(text.data() + x + 1, text.data() + text.size(), size.rows);
  if (columns.ec != std::errc() || columns.ptr != text.data() + x || rows.ec != std::errc() ||
      rows.ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  for (const ModuleSize& supported : kSupportedSizes) {
    if (supported == size) return size;
  }
  return std::nullopt;
}

std::string SupportedSizes() {
  std::string text;
  for (const ModuleSize& size : kSupportedSizes) {
    if (!text.empty()) text += ", ";
    text += std::to_string(size.columns) + "x" + std::to_string(size.rows);
  }
  return text;
}

ScreenModel::ScreenModel(ModuleSize size, CharacterSet characters)
    : size_(size), characters_(characters), ddram_(size.columns == 40 && size.rows == 4 ? 2 : 1) {
  for (auto& controller : ddram_) controller.fill(' ');
}

void ScreenModel::Write(uint8_t code) {
  ddram_[cursor_.controller][cursor_.value] = code;
  // Shift on entry moves the picture one cell per character: left when incrementing, right when
  // decrementing.
  if (shift_on_entry_) {
    display_shift_ = Modulo(display_shift_ + (increment_ ? 1 : -1), kLineLength);
  }
  Advance(increment_);
}

void ScreenModel::MoveTo(CellPosition cell) {
  cursor_ = AddressOf(cell);
  data_target_ = DataTarget::kDdram;
}

// Off the glass (an address set by instruction) the controller's own counting applies.
void ScreenModel::Step(bool forward) {
  const auto cell = CellOf(cursor_, 0);
  if (!cell) {
    StepAddress(forward);
    return;
  }
  // Cells are numbered row by row and wrap over the whole glass: on 20x4, (0,19) forward is index
  // 20, which is (1,0), and (0,0) back is 79, which is (3,19).
  int index = cell->row * size_.columns + cell->column + (forward ? 1 : -1);
  index = Modulo(index, size_.rows * size_.columns);
  MoveTo({index / size_.columns, index % size_.columns});
}

void ScreenModel::Advance(bool forward) {
  // Controller line end ignores rows and scrolling and only counts addresses, so on 20x4 text runs
  // from row 0 into row 2.
  if (line_end_ == LineEnd::kController) {
    StepAddress(forward);
    return;
  }
  const auto cell = CellOf(cursor_, 0);
  // The test uses the cell just written, before moving, and only forward writing scrolls.
  if (forward && scrolling_ && cell == CellPosition{size_.rows - 1, size_.columns - 1}) {
    ScrollUp();
    MoveTo({size_.rows - 1, 0});
    return;
  }
  Step(forward);
}

void ScreenModel::Backspace() {
  // Going back through Advance means that with controller line end the step follows address order.
  Advance(false);
  ddram_[cursor_.controller][cursor_.value] = ' ';
}

void ScreenModel::EraseAtCursor() {
  ddram_[cursor_.controller][cursor_.value] = ' ';
}

void ScreenModel::LineFeed() {
  if (const auto cell = CellOf(cursor_, 0)) {
    // After the scroll the same cell lies on the blank last row, so the cursor stays.
    if (scrolling_ && cell->row == size_.rows - 1) {
      ScrollUp();
      MoveTo(*cell);
      return;
    }
    MoveTo({(cell->row + 1) % size_.rows, cell->column});
  } else {
    // Off the glass, flipping bit 64 keeps the offset on the other DDRAM line: 45 becomes 109 and
    // back.
    cursor_.value ^= kSecondLine;
  }
}

void ScreenModel::CarriageReturn() {
  if (const auto cell = CellOf(cursor_, 0)) {
    MoveTo({cell->row, 0});
  } else {
    // Keeping only bit 64 returns to the start of the current line, 0 or 64.
    cursor_.value &= kSecondLine;
  }
}

void ScreenModel::Clear() {
  for (auto& controller : ddram_) controller.fill(' ');
  display_shift_ = 0;
  increment_ = true;
  MoveTo({0, 0});
}

void ScreenModel::ClearRow(int row) {
  for (int column = 0; column < size_.columns; ++column) CellCode({row, column}) = ' ';
}

void ScreenModel::SetBacklight(bool on) {
  if (on == backlight_on_) return;
  backlight_on_ = on;
}

void ScreenModel::RingBell() {
  ++bell_count_;
}

void ScreenModel::DefineCharacter(int index, const std::array<uint8_t, 8>& rows) {
  // Only the low three bits of index count, so pattern 9 overwrites pattern 1.
  for (int row = 0; row < 8; ++row) cgram_[(index & 7) * 8 + row] = rows[row] & DotMask();
}

std::optional<std::string_view> ScreenModel::Instruction(uint8_t instruction) {
  // Instructions are told apart by their highest set bit, so the tests run from the top bit down:
  // 0xC0 is DDRAM address 64, not a CGRAM address.
  if (instruction >= kSetDdramAddress) {
    SetDdramAddress(instruction & ~kSetDdramAddress);
    return "DDRAM address";
  }
  if (instruction >= kSetCgramAddress) {
    // Six bits remain, eight patterns of eight rows: 0x48 selects pattern 1, row 0.
    cgram_address_ = instruction & ~kSetCgramAddress;
    data_target_ = DataTarget::kCgram;
    return "CGRAM address";
  }
  if (instruction >= kFunctionSet) {
    // Bus width, line count and font are fixed by the module's wiring.
    return "function set";
  }
  if (instruction >= kCursorOrDisplayShift) {
    const bool right = (instruction & kShiftRight) != 0;
    if (instruction & kShiftDisplay) {
      display_shift_ = Modulo(display_shift_ + (right ? -1 : 1), kLineLength);
    } else {
      StepAddress(right);
    }
    return (instruction & kShiftDisplay) ? "display shift" : "cursor shift";
  }
  if (instruction >= kDisplayControl) {
    display_on_ = (instruction & kDisplayOn) != 0;
    // The whole style is replaced, so an inverting cursor set earlier is turned off.
    cursor_style_ = {.underline = (instruction & kCursorOn) != 0,
                     .blink = (instruction & kCursorBlinks) != 0};
    return "display control";
  }
  if (instruction >= kEntryModeSet) {
    increment_ = (instruction & kEntryIncrements) != 0;
    shift_on_entry_ = (instruction & kEntryShiftsDisplay) != 0;
    return "entry mode";
  }
  // Both 0x02 and 0x03 land here; DDRAM and the entry mode are kept.
  if (instruction >= kReturnHome) {
    display_shift_ = 0;
    MoveTo({0, 0});
    return "home";
  }
  if (instruction == kClearDisplay) {
    Clear();
    return "clear";
  }
  return std::nullopt;
}

void ScreenModel::WriteCgram(uint8_t row_bits) {
  cgram_[cgram_address_] = row_bits & DotMask();
  // The address wraps from 63 to 0, so rows written in a row run on into the next pattern.
  cgram_address_ = Modulo(cgram_address_ + (increment_ ? 1 : -1), 64);
}

// The controller counts through a line's 40 cells and then on to the other line.
void ScreenModel::StepAddress(bool forward) {
  const int line = cursor_.value & kSecondLine;
  const int offset = cursor_.value - line;
  if (forward) {
    // Past a line's 40th cell, or from the unshown offsets 40..63, the address goes to the other
    // line's start: 39 goes to 64, and 103 back to 0.
    cursor_.value = offset >= kLineLength - 1 ? (line ^ kSecondLine) : cursor_.value + 1;
  } else {
    // Back from a line's start goes to the other line's last cell (0 to 103, 64 to 39), and from
    // the unshown offsets to this line's last cell.
    cursor_.value = offset == 0             ? (line ^ kSecondLine) + kLineLength - 1
                    : offset >= kLineLength ? line + kLineLength - 1
                                            : cursor_.value - 1;
  }
}

void ScreenModel::ScrollUp() {
  // Copying top down lets each row read the one below before that one is overwritten; only the
  // columns on the glass move.
  for (int row = 0; row < size_.rows; ++row) {
    for (int column = 0; column < size_.columns; ++column) {
      CellCode({row, column}) = row + 1 < size_.rows ? CellCode({row + 1, column}) : ' ';
    }
  }
}

void ScreenModel::SetDdramAddress(int address) {
  cursor_.value = address;
  data_target_ = DataTarget::kDdram;
}

uint8_t& ScreenModel::CellCode(CellPosition cell) {
  const Address address = AddressOf(cell);
  return ddram_[address.controller][address.value];
}

uint8_t ScreenModel::DotMask() const {
  return static_cast<uint8_t>((1 << characters_.cell_width) - 1);
}

int ScreenModel::RowStart(int row) const {
  // Four-row modules narrower than 40 put rows 2 and 3 behind rows 0 and 1 on the same lines,
  // while the other sizes alternate lines, each 40x4 controller starting again at 0.
  if (size_.rows == 4 && size_.columns != 40) {
    constexpr int kStarts[] = {0, kSecondLine, 20, kSecondLine + 20};
    return kStarts[row];
  }
  return (row % 2) * kSecondLine;
}

int ScreenModel::RowController(int row) const {
  return ddram_.size() == 2 ? row / 2 : 0;
}

ScreenModel::Address ScreenModel::AddressOf(CellPosition cell) const {
  return {RowController(cell.row), RowStart(cell.row) + cell.column};
}

std::optional<CellPosition> ScreenModel::CellOf(Address address, int shift) const {
  const int line = address.value & kSecondLine;
  const int offset = address.value - line;
  if (offset >= kLineLength) return std::nullopt;
  for (int row = 0; row < size_.rows; ++row) {
    const int start = RowStart(row);
    if (RowController(row) != address.controller || (start & kSecondLine) != line) continue;
    // The first row on the same controller and line whose window holds the offset wins: on 20x4
    // with no shift, address 84 is column 20 of row 1, too far, so it becomes column 0 of row 3.
    const int column = Modulo(offset - (start - line) - shift, kLineLength);
    if (column < size_.columns) return CellPosition{row, column};
  }
  return std::nullopt;
}

uint8_t ScreenModel::CodeAt(int row, int column) const {
  if (!display_on_) return ' ';
  const int start = RowStart(row);
  const int line = start & kSecondLine;
  // The inverse of CellOf: with a shift of 1, column 0 of row 0 shows address 1, and column 19
  // with a shift of 21 wraps to address 0.
  const int offset = Modulo(start - line + column + display_shift_, kLineLength);
  return ddram_[RowController(row)][line + offset];
}

std::string ScreenModel::RowText(int row) const {
  std::string text;
  for (int column = 0; column < size_.columns; ++column) {
    const uint8_t code = CodeAt(row, column);
    text += code >= 32 && code < 127 ? static_cast<char>(code) : CustomIndexOf(code) ? '*' : '?';
  }
  return text;
}

std::optional<CellPosition> ScreenModel::Cursor() const {
  return CellOf(cursor_, display_shift_);
}

std::array<uint8_t, 8> ScreenModel::CustomCharacter(int index) const {
  std::array<uint8_t, 8> rows{};
  for (int row = 0; row < 8; ++row) rows[row] = cgram_[(index & 7) * 8 + row];
  return rows;
}

std::optional<int> ScreenModel::CustomIndexOf(uint8_t code) const {
  // Codes below the first custom code give a negative index and so nothing; with custom codes
  // 205..207, code 206 is pattern 1.
  const int index = code - characters_.first_custom_code;
  if (index >= 0 && index < characters_.custom_count) return index;
  return std::nullopt;
}

std::optional<DotRows> ScreenModel::GlyphOf(uint8_t code) const {
  if (const auto custom = CustomIndexOf(code)) return CustomCharacter(*custom);
  if (code == characters_.solid_block) return kSolidBlock;
  return RomGlyph(characters_.rom, code);
}

}  // namespace vantrel::display
