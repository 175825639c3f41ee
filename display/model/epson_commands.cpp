// Epson's command set of customer displays, the two-row pole displays beside a shop's till
// (ESC/POS for displays; LCDd's serialPOS driver with Type=Epson): bytes 32..126 are characters,
// control codes move the cursor and clear, and US (31) and ESC (27) start longer commands.
//
// Characters: 32..126 ASCII; 128..255 are the code page's characters, which have no glyph here
// (written, drawn as a hollow box and listed as "glyph N"). There are no custom characters.
//
// Modes: in overwrite mode (the power-on mode, US 1) text runs from the end of the upper row on
// to the lower one and from the end of the lower row back to the upper one; in vertical scroll
// mode (US 2) writing past the end of the lower row, or a line feed on it, moves the lower row up
// and goes on on a blank lower row. Horizontal scroll mode (US 3) is listed as not modelled, and
// text then runs on as in overwrite mode.
//
// The cursor position US $ takes the column and the row from 1, each as a byte. LCDd writes them
// instead as two decimal digits each ("US $ 0 5 0 2" for column 5, row 2) followed by a NUL;
// since no column of these displays is as high as the digits' codes (48..57), a digit after
// US $ starts this form. NUL is ignored.
#include "command_set.h"

namespace vantrel::display {
namespace {

// The control codes.
enum : uint8_t {
  kNull = 0,
  kBackspace = 8,
  kCursorRight = 9,
  kLineFeed = 10,
  kHome = 11,
  kClearScreen = 12,
  kCarriageReturn = 13,
  kClearLine = 24,
  kEscape = 27,
  kUnitSeparator = 31,  // US, before the longer commands.
};
// The commands after US.
enum : uint8_t {
  kOverwriteMode = 1,
  kVerticalScrollMode = 2,
  kHorizontalScrollMode = 3,
  kCursorUp = 10,
  kCursorToRightEnd = 13,
  kSetCursorPosition = '$',
  kCursorToBottomLeft = 'B',
  kCursorDisplay = 'C',
  kBlink = 'E',
  kSetTime = 'T',
  kShowTime = 'U',
  kBrightness = 'X',
  kSelfTest = '@',
  kReverseCharacters = 'r',
  kMacroDefinition = ':',
  kRunMacro = '^',
};
// The commands after ESC.
enum : uint8_t {
  kInitialize = '@',
  kSelectPeripheral = '=',
  kInternationalCharacters = 'R',
  kCodeTable = 't',
  kUserCharacters = '%',
  kCancelUserCharacter = '?',
  kDefineUserCharacters = '&',
};

void MoveToRow(ScreenModel& s, int row) {
  const auto cursor = s.Cursor().value_or(CellPosition{});
  s.MoveTo({row, cursor.column});
}

constexpr FixedCommand kControlCodes[] = {
    {kNull, 0, [](ScreenModel&, EventJournal&, auto) {}, "null"},
    {kBackspace, 0, [](ScreenModel& s, EventJournal&, auto) { s.Step(false); }, "cursor left"},
    {kCursorRight, 0, [](ScreenModel& s, EventJournal&, auto) { s.Step(true); }, "cursor right"},
    {kLineFeed, 0, [](ScreenModel& s, EventJournal&, auto) { s.LineFeed(); }, "line feed"},
    {kHome, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       s.MoveTo({0, 0});
     },
     "home"},
    {kClearScreen, 0, [](ScreenModel& s, EventJournal&, auto) { s.Clear(); }, "clear"},
    {kCarriageReturn, 0, [](ScreenModel& s, EventJournal&, auto) { s.CarriageReturn(); },
     "carriage return"},
    {kClearLine, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       const int row = s.Cursor().value_or(CellPosition{}).row;
       s.ClearRow(row);
       s.MoveTo({row, 0});
     },
     "clear line"},
};

constexpr FixedCommand kUnitCommands[] = {
    {kOverwriteMode, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetScrolling(false); },
     "overwrite mode"},
    {kVerticalScrollMode, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetScrolling(true); },
     "vertical scroll mode"},
    {kHorizontalScrollMode, 0,
     [](ScreenModel& s, EventJournal& j, auto) {
       s.SetScrolling(false);
       j.NoteNotModelled("US <3> horizontal scroll mode");
     },
     "horizontal scroll mode"},
    {kCursorUp, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       const int rows = s.Size().rows;
       MoveToRow(s, (s.Cursor().value_or(CellPosition{}).row + rows - 1) % rows);
     },
     "cursor up"},
    {kCursorToRightEnd, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       s.MoveTo({s.Cursor().value_or(CellPosition{}).row, s.Size().columns - 1});
     },
     "cursor to the right end"},
    {kCursorToBottomLeft, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       s.MoveTo({s.Size().rows - 1, 0});
     },
     "cursor to the bottom left"},
    {kCursorDisplay, 1,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       if (a[0] > 1) {
         j.NoteNotModelled("US C " + std::to_string(a[0]));
         return;
       }
       s.SetStyle({.underline = a[0] == 1});
     },
     "cursor display"},
    // Known, with their arguments, but not modelled.
    {kBlink, 1, nullptr, "blink"},
    {kSetTime, 2, nullptr, "set time"},
    {kShowTime, 0, nullptr, "show time"},
    {kBrightness, 1, nullptr, "brightness"},
    {kSelfTest, 0, nullptr, "self-test"},
    {kReverseCharacters, 1, nullptr, "reverse characters"},
    {kMacroDefinition, 0, nullptr, "macro definition"},
    {kRunMacro, 2, nullptr, "run macro"},
};

constexpr FixedCommand kEscapeCommands[] = {
    {kInitialize, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       s.Clear();
       s.SetScrolling(false);
       s.SetStyle({});
     },
     "initialize"},
    {kSelectPeripheral, 1, nullptr, "select peripheral"},
    {kInternationalCharacters, 1, nullptr, "international characters"},
    {kCodeTable, 1, nullptr, "code table"},
    {kUserCharacters, 1, nullptr, "user characters"},
    {kCancelUserCharacter, 1, nullptr, "cancel user character"},
    // Its length depends on its arguments: listed, and what follows is read as usual.
    {kDefineUserCharacters, 0, nullptr, "define user characters"},
};

// Column and row from 1, each one byte or (as LCDd writes them) two decimal digits.
class CursorPosition {
 public:
  // Adds an argument byte; returns true when the position is complete.
  bool Add(uint8_t byte) {
    if (count_ == 0) digits_ = byte >= '0' && byte <= '9';
    arguments_[count_++] = byte;
    return count_ == (digits_ ? 4 : 2);
  }

  void Apply(ScreenModel& screen, EventJournal& journal) {
    const int column = digits_ ? Number(0) : arguments_[0];
    const int row = digits_ ? Number(2) : arguments_[1];
    count_ = 0;
    journal.NoteCommand("position");
    if (column < 1 || column > screen.Size().columns || row < 1 || row > screen.Size().rows) {
      journal.NoteNotModelled("US $ beyond the glass");
      return;
    }
    screen.MoveTo({row - 1, column - 1});
  }

 private:
  // Two digits from index; a byte that is no digit makes the number 0, which no cell has.
  int Number(int index) const {
    int number = 0;
    for (int i = index; i < index + 2; ++i) {
      if (arguments_[i] < '0' || arguments_[i] > '9') return 0;
      number = number * 10 + (arguments_[i] - '0');
    }
    return number;
  }

  uint8_t arguments_[4] = {};
  int count_ = 0;
  bool digits_ = false;
};

class EpsonParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen, EventJournal& journal) override {
    if (pending_.Active()) {
      pending_.Add(byte, screen, journal);
      return;
    }
    const Prefix prefix = prefix_;
    prefix_ = Prefix::kNone;
    switch (prefix) {
      case Prefix::kPosition:
        if (position_.Add(byte)) {
          position_.Apply(screen, journal);
        } else {
          prefix_ = Prefix::kPosition;
        }
        return;
      case Prefix::kUnit:
        if (byte == kSetCursorPosition) {
          prefix_ = Prefix::kPosition;
        } else {
          StartCommand(kUnitCommands, "US ", byte, screen, journal);
        }
        return;
      case Prefix::kEscape:
        StartCommand(kEscapeCommands, "ESC ", byte, screen, journal);
        return;
      case Prefix::kNone:
        break;
    }
    if (byte >= 32 && byte != 127) {
      WriteCharacter(byte, screen, journal);
    } else if (byte == kUnitSeparator) {
      prefix_ = Prefix::kUnit;
    } else if (byte == kEscape) {
      prefix_ = Prefix::kEscape;
    } else if (const FixedCommand* command = FindCommand(kControlCodes, byte)) {
      pending_.Start(*command, ByteName(byte), screen, journal);
    } else {
      journal.NoteNotModelled("byte " + std::to_string(byte));
    }
  }

 private:
  enum class Prefix { kNone, kUnit, kEscape, kPosition };

  void StartCommand(std::span<const FixedCommand> table, const std::string& prefix, uint8_t byte,
                    ScreenModel& screen, EventJournal& journal) {
    const std::string kind = prefix + ByteName(byte);
    if (const FixedCommand* command = FindCommand(table, byte)) {
      pending_.Start(*command, kind, screen, journal);
    } else {
      journal.NoteNotModelled(kind);
    }
  }

  Prefix prefix_ = Prefix::kNone;
  PendingCommand pending_;
  CursorPosition position_;
};

}  // namespace

std::unique_ptr<CommandParser> MakeEpsonParser(ScreenModel&) {
  return std::make_unique<EpsonParser>();
}

}  // namespace vantrel::display
