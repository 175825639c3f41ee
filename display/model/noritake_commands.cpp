// The command set of Noritake's serial vacuum fluorescent modules (LCDd's serialVFD driver with
// Type=2): bytes 32..126 are characters, control codes below 32 move the cursor and set modes,
// and ESC (27) starts the commands that take arguments.
//
// Characters: 0..7 show the eight custom patterns (5x7 dots, defined by ESC C), 32..126 ASCII
// and 127 the solid block, which LCDd draws titles and full bar cells with; codes from 128 on
// are written, drawn as a hollow box and listed as "glyph N".
//
// The cursor position ESC H n counts the cells row by row from 0. Text runs from the end of a row
// on to the next, and from the end of the last row back to the first (overwrite mode, DC1); in
// vertical scroll mode (DC2) it goes on on a blank last row instead. LCDd skips the cells it
// keeps with HT, the cursor right.
#include "command_set.h"
#include "vfd_control_codes.h"

namespace vantrel::display {
namespace {

constexpr uint8_t kEscape = 27;
// The commands after ESC.
enum : uint8_t {
  kDefineCustomCharacter = 'C',
  kSetCursorPosition = 'H',
  kInitialize = 'I',
  kLuminance = 'L',
};

constexpr FixedCommand kEscapeCommands[] = {
    {kDefineCustomCharacter, 6,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       if (a[0] > 7) {
         j.NoteNotModelled("ESC C character " + std::to_string(a[0]));
         return;
       }
       s.DefineCharacter(a[0], FiveBySevenRows(a.subspan(1)));
     },
     "define character"},
    {kSetCursorPosition, 1, SetLinearPosition, "position"},
    {kInitialize, 0, [](ScreenModel& s, EventJournal&, auto) { ResetVfd(s); }, "initialize"},
    {kLuminance, 1, nullptr, "luminance"},
};

class NoritakeParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen, EventJournal& journal) override {
    if (pending_.Active()) {
      pending_.Add(byte, screen, journal);
    } else if (after_escape_) {
      after_escape_ = false;
      const std::string kind = "ESC " + ByteName(byte);
      if (const FixedCommand* command = FindCommand(kEscapeCommands, byte)) {
        pending_.Start(*command, kind, screen, journal);
      } else {
        journal.NoteNotModelled(kind);
      }
    } else if (byte == kEscape) {
      after_escape_ = true;
    } else if (byte >= 32 || screen.CustomIndexOf(byte)) {
      WriteCharacter(byte, screen, journal);
    } else if (const FixedCommand* command = FindCommand(kVfdControlCodes, byte)) {
      pending_.Start(*command, ByteName(byte), screen, journal);
    } else {
      journal.NoteNotModelled("byte " + std::to_string(byte));
    }
  }

 private:
  bool after_escape_ = false;
  PendingCommand pending_;
};

}  // namespace

std::unique_ptr<CommandParser> MakeNoritakeParser(ScreenModel&) {
  return std::make_unique<NoritakeParser>();
}

}  // namespace vantrel::display
