// The default command set: a small firmware in front of the HD44780 that adds single-byte
// commands.
//
// The byte stream:
// - 32..126 are characters, written at the cursor, which moves on (and wraps row by row).
// - 1 home, 4/5/6 cursor none/underline/blinking block, 7 bell, 8 backspace, 10 line feed,
//   12 clear, 13 carriage return, 14/15 backlight on/off, 16 n position (n = 64 + cell index).
// - 254 i hands the instruction i to the controller.
// - 27 starts an escape command of the graphic displays; these are listed as not modelled, with
//   the command letter and its mode byte when it takes one, once the command is complete: a
//   letter that may take a mode byte waits for the next byte.
// - Every other byte below 32, and 127, is listed as not modelled and otherwise ignored.
//
// Custom characters: on the controller, character codes 0..7 (and their mirror 8..15) show the
// eight CGRAM patterns, but in this byte stream nearly all of 0..15 are firmware commands. So the
// firmware shows the patterns for the codes 128..135 instead, which the controller's own upper
// character half leaves blank; plain bytes 0..7 keep their command meaning (or are not
// modelled). After a CGRAM address instruction (254, 64..127) every byte but 254 is pattern data,
// as on the controller, until a DDRAM address, clear or home instruction; this lets rows such as
// 12 or 4 be written without clearing the screen or hiding the cursor.
// Bytes 136..255 are characters of the controller's upper half, drawn from its character ROM
// (A00 unless another is chosen, character_rom.h).
#include "command_set.h"

namespace vantrel::display {
namespace {

// The firmware's commands, each a byte below 32 and the argument bytes that follow it.
enum : uint8_t {
  kHome = 1,
  kHideCursor = 4,
  kUnderlineCursor = 5,
  kBlinkingBlockCursor = 6,
  kBell = 7,
  kBackspace = 8,
  kLineFeed = 10,
  kClearScreen = 12,
  kCarriageReturn = 13,
  kBacklightOn = 14,
  kBacklightOff = 15,
  kSetCursorPosition = 16,  // n: kPositionOffset plus the cell's index, row by row.
  kEscape = 27,             // A letter, and for some letters a mode byte.
};
constexpr uint8_t kPositionOffset = 64;
constexpr uint8_t kDelete = 127;
constexpr uint8_t kInstructionPrefix = 254;
// The escape commands that may take a mode byte: DG downloads a graphic while D alone defines a
// character, and R alone reverses lines while R with a mode byte sets what is reversed.
constexpr std::string_view kEscapeLettersWithMode = "DMORYZ";

void SetCursorPosition(ScreenModel& screen, EventJournal& journal,
                       std::span<const uint8_t> arguments) {
  const ModuleSize size = screen.Size();
  const int index = arguments[0] - kPositionOffset;
  if (index < 0 || index >= size.columns * size.rows) {
    journal.NoteNotModelled("position " + std::to_string(arguments[0]));
  } else {
    screen.MoveTo({index / size.columns, index % size.columns});
  }
}

constexpr FixedCommand kCommands[] = {
    {kHome, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       s.MoveTo({0, 0});
     },
     "home"},
    {kHideCursor, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({}); }, "hide cursor"},
    {kUnderlineCursor, 0,
     [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({.underline = true}); },
     "underline cursor"},
    {kBlinkingBlockCursor, 0,
     [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({.blink = true}); },
     "blinking block cursor"},
    {kBell, 0, [](ScreenModel& s, EventJournal&, auto) { s.RingBell(); }, "bell"},
    {kBackspace, 0, [](ScreenModel& s, EventJournal&, auto) { s.Backspace(); }, "backspace"},
    {kLineFeed, 0, [](ScreenModel& s, EventJournal&, auto) { s.LineFeed(); }, "line feed"},
    {kClearScreen, 0, [](ScreenModel& s, EventJournal&, auto) { s.Clear(); }, "clear"},
    {kCarriageReturn, 0, [](ScreenModel& s, EventJournal&, auto) { s.CarriageReturn(); },
     "carriage return"},
    {kBacklightOn, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetBacklight(true); },
     "backlight on"},
    {kBacklightOff, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetBacklight(false); },
     "backlight off"},
    {kSetCursorPosition, 1, SetCursorPosition, "position"},
};

class VantrelParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen, EventJournal& journal) override {
    if (pending_.Active()) {
      pending_.Add(byte, screen, journal);
      return;
    }
    switch (pending_escape_) {
      case PendingEscape::kLetter:
        pending_escape_ = PendingEscape::kNone;
        FeedEscapeLetter(byte, journal);
        return;
      case PendingEscape::kMode:
        pending_escape_ = PendingEscape::kNone;
        if (escape_letter_ == 'D' ? byte == 'G' : byte >= 64 && byte <= 67) {
          journal.NoteNotModelled("ESC " + ByteName(escape_letter_) + ByteName(byte));
          return;
        }
        // The letter alone was the command; byte is the next one's.
        journal.NoteNotModelled("ESC " + ByteName(escape_letter_));
        break;
      case PendingEscape::kNone:
        break;
    }
    if (after_prefix_) {
      after_prefix_ = false;
      if (const auto instruction = screen.Instruction(byte)) {
        journal.NoteCommand(std::string(*instruction));
      } else {
        journal.NoteNotModelled("254 " + std::to_string(byte));
      }
    } else if (byte == kInstructionPrefix) {
      after_prefix_ = true;
    } else if (screen.CgramSelected()) {
      screen.WriteCgram(byte);
    } else if (byte >= 32 && byte != kDelete) {
      WriteCharacter(byte, screen, journal);
    } else if (const FixedCommand* command = FindCommand(kCommands, byte)) {
      pending_.Start(*command, std::to_string(byte), screen, journal);
    } else if (byte == kEscape) {
      pending_escape_ = PendingEscape::kLetter;
    } else {
      journal.NoteNotModelled("byte " + std::to_string(byte));
    }
  }

 private:
  enum class PendingEscape { kNone, kLetter, kMode };

  // A letter that may take a mode byte is listed once the byte after it shows which command it
  // was; the others at once.
  void FeedEscapeLetter(uint8_t letter, EventJournal& journal) {
    if (kEscapeLettersWithMode.find(static_cast<char>(letter)) != std::string_view::npos) {
      escape_letter_ = letter;
      pending_escape_ = PendingEscape::kMode;
    } else {
      journal.NoteNotModelled("ESC " + ByteName(letter));
    }
  }

  bool after_prefix_ = false;
  PendingCommand pending_;
  PendingEscape pending_escape_ = PendingEscape::kNone;
  uint8_t escape_letter_ = 0;
};

}  // namespace

std::unique_ptr<CommandParser> MakeVantrelParser(ScreenModel&) {
  return std::make_unique<VantrelParser>();
}

}  // namespace vantrel::display
