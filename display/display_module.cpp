#include "display_module.h"

#include <charconv>

namespace vantrel::display {
namespace {

constexpr ModuleSize kSupportedSizes[] = {{16, 2}, {20, 2}, {20, 4}, {40, 2}, {40, 4}};
constexpr int kLineLength = 40;  // Cells of one DDRAM line.
constexpr int kSecondLine = 64;  // Address of the second DDRAM line.
constexpr size_t kRecentEventCount = 6;

int Modulo(int value, int divisor) {
  return ((value % divisor) + divisor) % divisor;
}

std::string ByteName(uint8_t byte) {
  if (byte > 32 && byte < 127) return std::string(1, static_cast<char>(byte));
  return "<" + std::to_string(byte) + ">";
}

}  // namespace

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

DisplayModule::DisplayModule(ModuleSize size)
    : size_(size), ddram_(size.columns == 40 && size.rows == 4 ? 2 : 1) {
  for (auto& controller : ddram_) controller.fill(' ');
}

void DisplayModule::Feed(std::string_view bytes) {
  for (const char byte : bytes) Feed(static_cast<uint8_t>(byte));
}

void DisplayModule::Feed(uint8_t byte) {
  ++bytes_received_;
  switch (pending_) {
    case Pending::kInstruction:
      pending_ = Pending::kNone;
      FeedInstruction(byte);
      return;
    case Pending::kPosition: {
      pending_ = Pending::kNone;
      const int index = byte - kPositionOffset;
      if (index < 0 || index >= size_.columns * size_.rows) {
        NoteNotModelled("position " + std::to_string(byte));
      } else {
        MoveTo({index / size_.columns, index % size_.columns});
      }
      return;
    }
    case Pending::kEscapeLetter:
      pending_ = Pending::kNone;
      FeedEscapeLetter(byte);
      return;
    case Pending::kEscapeMode: {
      pending_ = Pending::kNone;
      const bool mode_byte = escape_letter_ == 'D' ? byte == 'G' : byte >= 64 && byte <= 67;
      if (mode_byte) {
        // The bare letter was noted when it came; the command turns out to be longer.
        ForgetLastNotModelled();
        NoteNotModelled("ESC " + ByteName(escape_letter_) + ByteName(byte));
        return;
      }
      --bytes_received_;  // Counted again below.
      Feed(byte);
      return;
    }
    case Pending::kNone:
      break;
  }
  if (byte == kInstructionPrefix) {
    pending_ = Pending::kInstruction;
  } else if (data_target_ == DataTarget::kCgram) {
    WriteCgram(byte);
  } else if (byte >= 32 && byte != 127) {
    WriteCharacter(byte);
  } else {
    FeedCommand(byte);
  }
}

void DisplayModule::FeedCommand(uint8_t byte) {
  switch (byte) {
    case 1:
      MoveTo({0, 0});
      break;
    case 4:
      cursor_style_ = {false, false};
      break;
    case 5:
      cursor_style_ = {true, false};
      break;
    case 6:
      cursor_style_ = {false, true};
      break;
    case 7:
      ++bell_count_;
      NoteEvent("bell");
      break;
    case 8:
      Advance(false);
      ddram_[cursor_.controller][cursor_.value] = ' ';
      break;
    case 10:
      if (const auto cell = CellOf(cursor_, 0)) {
        MoveTo({(cell->row + 1) % size_.rows, cell->column});
      } else {
        cursor_.value ^= kSecondLine;
      }
      break;
    case 12:
      ClearAll();
      NoteEvent("clear");
      break;
    case 13:
      if (const auto cell = CellOf(cursor_, 0)) {
        MoveTo({cell->row, 0});
      } else {
        cursor_.value &= kSecondLine;
      }
      break;
    case 14:
      backlight_on_ = true;
      NoteEvent("backlight on");
      break;
    case 15:
      backlight_on_ = false;
      NoteEvent("backlight off");
      break;
    case kPositionCommand:
      pending_ = Pending::kPosition;
      break;
    case kEscape:
      pending_ = Pending::kEscapeLetter;
      break;
    default:
      NoteNotModelled("byte " + std::to_string(byte));
      break;
  }
}

void DisplayModule::FeedInstruction(uint8_t instruction) {
  if (instruction >= 128) {
    SetDdramAddress(instruction & 127);
  } else if (instruction >= 64) {
    cgram_address_ = instruction & 63;
    data_target_ = DataTarget::kCgram;
  } else if (instruction >= 32) {
    // Function set: bus width, line count and font are fixed by the module's wiring.
  } else if (instruction >= 16) {
    const bool right = (instruction & 4) != 0;
    if (instruction & 8) {
      display_shift_ = Modulo(display_shift_ + (right ? -1 : 1), kLineLength);
    } else {
      StepAddress(right);
    }
  } else if (instruction >= 8) {
    display_on_ = (instruction & 4) != 0;
    cursor_style_ = {(instruction & 2) != 0, (instruction & 1) != 0};
  } else if (instruction >= 4) {
    increment_ = (instruction & 2) != 0;
    shift_on_entry_ = (instruction & 1) != 0;
  } else if (instruction >= 2) {
    display_shift_ = 0;
    MoveTo({0, 0});
  } else if (instruction == 1) {
    ClearAll();
    NoteEvent("clear");
  } else {
    NoteNotModelled("254 " + std::to_string(instruction));
  }
}

void DisplayModule::FeedEscapeLetter(uint8_t letter) {
  NoteNotModelled("ESC " + ByteName(letter));
  switch (letter) {
    case 'D':  // DG downloads a graphic, D alone defines a character.
    case 'M':
    case 'O':
    case 'R':  // R alone reverses lines; R with a mode byte sets what is reversed.
    case 'Y':
    case 'Z':
      escape_letter_ = letter;
      pending_ = Pending::kEscapeMode;
      break;
    default:
      break;
  }
}

void DisplayModule::WriteCharacter(uint8_t code) {
  ddram_[cursor_.controller][cursor_.value] = code;
  if (code >= 127 && !CustomIndexOf(code)) NoteNotModelled("glyph " + std::to_string(code));
  if (shift_on_entry_) {
    display_shift_ = Modulo(display_shift_ + (increment_ ? 1 : -1), kLineLength);
  }
  Advance(increment_);
}

void DisplayModule::WriteCgram(uint8_t row_bits) {
  cgram_[cgram_address_] = row_bits & 0x1F;
  cgram_address_ = Modulo(cgram_address_ + (increment_ ? 1 : -1), 64);
}

// The firmware keeps text on the glass: from the end of a row to the start of the next, from
// the last row to the first. Off the glass (an address set by instruction) the controller's own
// counting applies.
void DisplayModule::Advance(bool forward) {
  const auto cell = CellOf(cursor_, 0);
  if (!cell) {
    StepAddress(forward);
    return;
  }
  int index = cell->row * size_.columns + cell->column + (forward ? 1 : -1);
  index = Modulo(index, size_.rows * size_.columns);
  MoveTo({index / size_.columns, index % size_.columns});
}

// The controller counts through a line's 40 cells and then on to the other line.
void DisplayModule::StepAddress(bool forward) {
  const int line = cursor_.value & kSecondLine;
  const int offset = cursor_.value - line;
  if (forward) {
    cursor_.value = offset >= kLineLength - 1 ? (line ^ kSecondLine) : cursor_.value + 1;
  } else {
    cursor_.value = offset == 0             ? (line ^ kSecondLine) + kLineLength - 1
                    : offset >= kLineLength ? line + kLineLength - 1
                                            : cursor_.value - 1;
  }
}

void DisplayModule::MoveTo(CellPosition cell) {
  cursor_ = AddressOf(cell);
  data_target_ = DataTarget::kDdram;
}

void DisplayModule::ClearAll() {
  for (auto& controller : ddram_) controller.fill(' ');
  display_shift_ = 0;
  increment_ = true;
  MoveTo({0, 0});
}

void DisplayModule::SetDdramAddress(int address) {
  cursor_.value = address;
  data_target_ = DataTarget::kDdram;
}

int DisplayModule::RowStart(int row) const {
  if (size_.rows == 4 && size_.columns != 40) {
    constexpr int kStarts[] = {0, kSecondLine, 20, kSecondLine + 20};
    return kStarts[row];
  }
  return (row % 2) * kSecondLine;
}

int DisplayModule::RowController(int row) const {
  return ddram_.size() == 2 ? row / 2 : 0;
}

DisplayModule::Address DisplayModule::AddressOf(CellPosition cell) const {
  return {RowController(cell.row), RowStart(cell.row) + cell.column};
}

std::optional<CellPosition> DisplayModule::CellOf(Address address, int shift) const {
  const int line = address.value & kSecondLine;
  const int offset = address.value - line;
  if (offset >= kLineLength) return std::nullopt;
  for (int row = 0; row < size_.rows; ++row) {
    const int start = RowStart(row);
    if (RowController(row) != address.controller || (start & kSecondLine) != line) continue;
    const int column = Modulo(offset - (start - line) - shift, kLineLength);
    if (column < size_.columns) return CellPosition{row, column};
  }
  return std::nullopt;
}

uint8_t DisplayModule::CodeAt(int row, int column) const {
  if (!display_on_) return ' ';
  const int start = RowStart(row);
  const int line = start & kSecondLine;
  const int offset = Modulo(start - line + column + display_shift_, kLineLength);
  return ddram_[RowController(row)][line + offset];
}

std::string DisplayModule::RowText(int row) const {
  std::string text;
  for (int column = 0; column < size_.columns; ++column) {
    const uint8_t code = CodeAt(row, column);
    text += code >= 32 && code < 127 ? static_cast<char>(code) : CustomIndexOf(code) ? '*' : '?';
  }
  return text;
}

std::optional<CellPosition> DisplayModule::Cursor() const {
  return CellOf(cursor_, display_shift_);
}

std::array<uint8_t, 8> DisplayModule::CustomCharacter(int index) const {
  std::array<uint8_t, 8> rows{};
  for (int row = 0; row < 8; ++row) rows[row] = cgram_[(index & 7) * 8 + row];
  return rows;
}

std::optional<int> DisplayModule::CustomIndexOf(uint8_t code) {
  if (code >= kFirstCustomCode && code < kFirstCustomCode + 8) return code - kFirstCustomCode;
  return std::nullopt;
}

std::string DisplayModule::NotModelledLine() const {
  if (not_modelled_.empty()) return {};
  std::string line = "not modelled:";
  for (size_t i = 0; i < not_modelled_.size(); ++i) {
    line += (i ? ", " : " ") + not_modelled_[i].first;
    if (not_modelled_[i].second > 1) line += " x" + std::to_string(not_modelled_[i].second);
  }
  return line;
}

void DisplayModule::NoteNotModelled(const std::string& kind) {
  bool found = false;
  for (auto& [name, count] : not_modelled_) {
    if (name == kind) {
      ++count;
      found = true;
    }
  }
  if (!found) not_modelled_.emplace_back(kind, 1);
  NoteEvent("not modelled: " + kind);
}

void DisplayModule::ForgetLastNotModelled() {
  const std::string last = recent_events_.back().substr(sizeof("not modelled: ") - 1);
  recent_events_.pop_back();
  for (auto it = not_modelled_.begin(); it != not_modelled_.end(); ++it) {
    if (it->first == last && --it->second == 0) {
      not_modelled_.erase(it);
      break;
    }
  }
}

void DisplayModule::NoteEvent(std::string event) {
  recent_events_.push_back(std::move(event));
  if (recent_events_.size() > kRecentEventCount) recent_events_.erase(recent_events_.begin());
}

}  // namespace vantrel::display
