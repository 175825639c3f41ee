// The default command set: a small firmware in front of the HD44780 that adds single-byte
// commands.
//
// The byte stream:
// - 32..126 are characters, written at the cursor, which moves on (and wraps row by row).
// - 1 home, 4/5/6 cursor none/underline/blinking block, 7 bell, 8 backspace, 10 line feed,
//   12 clear, 13 carriage return, 14/15 backlight on/off, 16 n position (n = 64 + cell index).
// - 254 i hands the instruction i to the controller.
// - 27 starts an escape command of the graphic displays; these are listed as not modelled, with
//   the command letter and its mode byte when it takes one.
// - Every other byte below 32, and 127, is listed as not modelled and otherwise ignored.
//
// Custom characters: on the controller, character codes 0..7 (and their mirror 8..15) show the
// eight CGRAM patterns, but in this byte stream nearly all of 0..15 are firmware commands. So the
// firmware shows the patterns for the codes 128..135 instead, which the controller's own upper
// character half leaves blank; plain bytes 0..7 keep their command meaning (or are not
// modelled). After a CGRAM address instruction (254, 64..127) every byte but 254 is pattern data,
// as on the controller, until a DDRAM address, clear or home instruction; this lets rows such as
// 12 or 4 be written without clearing the screen or hiding the cursor.
// Bytes 136..255 are characters of the controller's upper half that this module has no glyph
// for: they are written like any character, drawn as a hollow box and listed as "glyph N".
#include "command_set.h"

namespace vantrel::display {
namespace {

constexpr uint8_t kInstructionPrefix = 254;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kPositionCommand = 16;
constexpr uint8_t kPositionOffset = 64;

class VantrelParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen) override {
    switch (pending_) {
      case Pending::kInstruction:
        pending_ = Pending::kNone;
        if (!screen.Instruction(byte)) screen.NoteNotModelled("254 " + std::to_string(byte));
        return;
      case Pending::kPosition:
        pending_ = Pending::kNone;
        FeedPosition(byte, screen);
        return;
      case Pending::kEscapeLetter:
        pending_ = Pending::kNone;
        FeedEscapeLetter(byte, screen);
        return;
      case Pending::kEscapeMode:
        pending_ = Pending::kNone;
        if (escape_letter_ == 'D' ? byte == 'G' : byte >= 64 && byte <= 67) {
          // The bare letter was noted when it came; the command turns out to be longer.
          screen.ForgetLastNotModelled();
          screen.NoteNotModelled("ESC " + ByteName(escape_letter_) + ByteName(byte));
          return;
        }
        break;
      case Pending::kNone:
        break;
    }
    if (byte == kInstructionPrefix) {
      pending_ = Pending::kInstruction;
    } else if (screen.CgramSelected()) {
      screen.WriteCgram(byte);
    } else if (byte >= 32 && byte != 127) {
      screen.Write(byte);
    } else {
      FeedCommand(byte, screen);
    }
  }

 private:
  enum class Pending { kNone, kInstruction, kPosition, kEscapeLetter, kEscapeMode };

  void FeedCommand(uint8_t byte, ScreenModel& screen) {
    switch (byte) {
      case 1:
        screen.MoveTo({0, 0});
        break;
      case 4:
        screen.SetStyle({});
        break;
      case 5:
        screen.SetStyle({.underline = true});
        break;
      case 6:
        screen.SetStyle({.blink = true});
        break;
      case 7:
        screen.RingBell();
        break;
      case 8:
        screen.Backspace();
        break;
      case 10:
        screen.LineFeed();
        break;
      case 12:
        screen.Clear();
        break;
      case 13:
        screen.CarriageReturn();
        break;
      case 14:
        screen.SetBacklight(true);
        break;
      case 15:
        screen.SetBacklight(false);
        break;
      case kPositionCommand:
        pending_ = Pending::kPosition;
        break;
      case kEscape:
        pending_ = Pending::kEscapeLetter;
        break;
      default:
        screen.NoteNotModelled("byte " + std::to_string(byte));
        break;
    }
  }

  void FeedPosition(uint8_t byte, ScreenModel& screen) {
    const ModuleSize size = screen.Size();
    const int index = byte - kPositionOffset;
    if (index < 0 || index >= size.columns * size.rows) {
      screen.NoteNotModelled("position " + std::to_string(byte));
    } else {
      screen.MoveTo({index / size.columns, index % size.columns});
    }
  }

  void FeedEscapeLetter(uint8_t letter, ScreenModel& screen) {
    screen.NoteNotModelled("ESC " + ByteName(letter));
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

  Pending pending_ = Pending::kNone;
  uint8_t escape_letter_ = 0;
};

}  // namespace

std::unique_ptr<CommandParser> MakeVantrelParser(ScreenModel&) {
  return std::make_unique<VantrelParser>();
}

}  // namespace vantrel::display
