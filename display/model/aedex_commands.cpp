// The AEDEX command set of customer pole displays (LCDd's serialPOS driver with Type=AEDEX): text
// goes to the glass only inside a command, which starts with the two-byte attention code ("!#" at
// power-on), then the command's digit, and ends with a carriage return.
//
// - 1 text CR: the text on the upper row, which is blanked first; 2: on the lower row; 4: on both,
//   the upper row's 20 characters first (on wider glass, a row's width). Text beyond the rows is
//   dropped.
// - 8 xy CR: x and y become the attention code. LCDd changes it to "~`" at its start.
// - Other digits (the scrolling message and the rest) are listed as not modelled, and their text
//   up to the carriage return is skipped.
// Bytes outside a command are listed as not modelled; NUL, which LCDd sends after each carriage
// return, is ignored. Characters are as in the Epson set: 32..126 ASCII, no custom characters.
#include <algorithm>

#include "command_set.h"

namespace vantrel::display {
namespace {

constexpr uint8_t kNull = 0;
constexpr uint8_t kCarriageReturn = 13;
// The commands, by the digit after the attention code.
enum : uint8_t {
  kUpperRow = '1',
  kLowerRow = '2',
  kBothRows = '4',
  kChangeAttentionCode = '8',
};
constexpr char kPowerOnAttentionCode[] = "!#";

class AedexParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen, EventJournal& journal) override {
    if (byte == kNull) return;
    switch (state_) {
      case State::kOutside:
        if (byte == attention_[0]) {
          state_ = State::kAttention;
        } else {
          journal.NoteNotModelled("text outside a command");
        }
        return;
      case State::kAttention:
        if (byte == attention_[1]) {
          state_ = State::kCommand;
          return;
        }
        state_ = State::kOutside;
        journal.NoteNotModelled("text outside a command");
        Feed(byte, screen, journal);
        return;
      case State::kCommand:
        StartCommand(byte, screen, journal);
        return;
      case State::kText:
        if (byte == kCarriageReturn) {
          state_ = State::kOutside;
        } else if (cell_ < end_cell_) {
          const int columns = screen.Size().columns;
          screen.MoveTo({cell_ / columns, cell_ % columns});
          WriteCharacter(byte, screen, journal);
          ++cell_;
        }
        return;
      case State::kNewCode:
        new_code_[new_code_count_++] = byte;
        if (new_code_count_ == 2) {
          attention_[0] = new_code_[0];
          attention_[1] = new_code_[1];
          state_ = State::kSkip;
        }
        return;
      case State::kSkip:
        if (byte == kCarriageReturn) state_ = State::kOutside;
        return;
    }
  }

 private:
  enum class State { kOutside, kAttention, kCommand, kText, kNewCode, kSkip };

  void StartCommand(uint8_t digit, ScreenModel& screen, EventJournal& journal) {
    const int columns = screen.Size().columns;
    const int last_row = screen.Size().rows - 1;
    switch (digit) {
      case kUpperRow:
      case kLowerRow:
      case kBothRows: {
        const int row = digit == kLowerRow ? std::min(1, last_row) : 0;
        const int rows = digit == kBothRows ? std::min(2, last_row + 1) : 1;
        for (int r = row; r < row + rows; ++r) screen.ClearRow(r);
        cell_ = row * columns;
        end_cell_ = cell_ + rows * columns;
        screen.MoveTo({row, 0});
        journal.NoteCommand(digit == kUpperRow   ? "upper row"
                            : digit == kLowerRow ? "lower row"
                                                 : "both rows");
        state_ = State::kText;
        return;
      }
      case kChangeAttentionCode:
        new_code_count_ = 0;
        journal.NoteCommand("attention code");
        state_ = State::kNewCode;
        return;
      default:
        journal.NoteCommand("command " + ByteName(digit));
        journal.NoteNotModelled("command " + ByteName(digit));
        state_ = digit == kCarriageReturn ? State::kOutside : State::kSkip;
    }
  }

  uint8_t attention_[2] = {kPowerOnAttentionCode[0], kPowerOnAttentionCode[1]};
  uint8_t new_code_[2] = {};
  int new_code_count_ = 0;
  State state_ = State::kOutside;
  int cell_ = 0;  // Where the command's next character goes, counted row by row.
  int end_cell_ = 0;
};

}  // namespace

std::unique_ptr<CommandParser> MakeAedexParser(ScreenModel&) {
  return std::make_unique<AedexParser>();
}

}  // namespace vantrel::display
