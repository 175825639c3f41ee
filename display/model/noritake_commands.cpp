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

namespace vantrel::display {
namespace {

// The control codes.
enum : uint8_t {
  kBackspace = 8,
  kCursorRight = 9,
  kLineFeed = 10,
  kCarriageReturn = 13,
  kOverwriteMode = 17,         // DC1
  kVerticalScrollMode = 18,    // DC2
  kHorizontalScrollMode = 19,  // DC3
  kCursorOff = 20,             // DC4
  kCursorOn = 21,              // DC5
  kEscape = 27,
};
// The commands after ESC.
enum : uint8_t {
  kDefineCustomCharacter = 'C',
  kSetCursorPosition = 'H',
  kInitialize = 'I',
  kLuminance = 'L',
};

constexpr FixedCommand kControlCodes[] = {
    {kBackspace, 0, [](ScreenModel& s, auto) { s.Step(false); }, "cursor left"},
    {kCursorRight, 0, [](ScreenModel& s, auto) { s.Step(true); }, "cursor right"},
    {kLineFeed, 0, [](ScreenModel& s, auto) { s.LineFeed(); }, "line feed"},
    {kCarriageReturn, 0, [](ScreenModel& s, auto) { s.CarriageReturn(); }, "carriage return"},
    {kOverwriteMode, 0, [](ScreenModel& s, auto) { s.SetScrolling(false); }, "overwrite mode"},
    {kVerticalScrollMode, 0, [](ScreenModel& s, auto) { s.SetScrolling(true); },
     "vertical scroll mode"},
    {kHorizontalScrollMode, 0, nullptr, "horizontal scroll mode"},
    {kCursorOff, 0, [](ScreenModel& s, auto) { s.SetStyle({}); }, "cursor off"},
    {kCursorOn, 0, [](ScreenModel& s, auto) { s.SetStyle({.underline = true}); }, "cursor on"},
};

constexpr FixedCommand kEscapeCommands[] = {
    {kDefineCustomCharacter, 6,
     [](ScreenModel& s, std::span<const uint8_t> a) {
       if (a[0] > 7) {
         s.NoteNotModelled("ESC C character " + std::to_string(a[0]));
         return;
       }
       s.DefineCharacter(a[0], FiveBySevenRows(a.subspan(1)));
     },
     "define character"},
    {kSetCursorPosition, 1, SetLinearPosition, "position"},
    {kInitialize, 0,
     [](ScreenModel& s, auto) {
       s.Clear();
       s.SetScrolling(false);
       s.SetStyle({});
     },
     "initialize"},
    {kLuminance, 1, nullptr, "luminance"},
};

class NoritakeParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen) override {
    if (pending_.Active()) {
      pending_.Add(byte, screen);
    } else if (after_escape_) {
      after_escape_ = false;
      const std::string kind = "ESC " + ByteName(byte);
      if (const FixedCommand* command = FindCommand(kEscapeCommands, byte)) {
        pending_.Start(*command, kind, screen);
      } else {
        screen.NoteNotModelled(kind);
      }
    } else if (byte == kEscape) {
      after_escape_ = true;
    } else if (byte >= 32 || screen.CustomIndexOf(byte)) {
      screen.Write(byte);
    } else if (const FixedCommand* command = FindCommand(kControlCodes, byte)) {
      pending_.Start(*command, ByteName(byte), screen);
    } else {
      screen.NoteNotModelled("byte " + std::to_string(byte));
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
