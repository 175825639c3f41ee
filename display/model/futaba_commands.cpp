// The command set of Futaba's serial vacuum fluorescent modules (LCDd's serialVFD driver with
// Type=3): bytes 32..126 are characters, and control codes below 32 are commands, some followed
// by argument bytes.
//
// Characters: 32..126 ASCII, 127 the solid block, and 205..207 the three custom patterns (5x7
// dots, defined by 3 n and five bytes as on Noritake's modules), which is where LCDd puts them;
// other codes from 128 on are written, drawn as a hollow box and listed as "glyph N".
//
// The cursor position 16 n counts the cells row by row from 0. Text runs from the end of a row
// on to the next, and from the end of the last row back to the first (normal mode, DC1); in
// vertical scroll mode (DC2) it goes on on a blank last row instead. LCDd skips the cells it
// keeps with HT, the cursor right.
#include "command_set.h"

namespace vantrel::display {
namespace {

// The commands.
enum : uint8_t {
  kDefineCustomCharacter = 3,
  kDimming = 4,
  kBackspace = 8,
  kCursorRight = 9,
  kLineFeed = 10,
  kCarriageReturn = 13,
  kSetCursorPosition = 16,
  kNormalMode = 17,            // DC1
  kVerticalScrollMode = 18,    // DC2
  kHorizontalScrollMode = 19,  // DC3
  kCursorOff = 20,             // DC4
  kCursorOn = 21,              // DC5
  kReset = 31,
};

constexpr FixedCommand kCommands[] = {
    {kDefineCustomCharacter, 6,
     [](ScreenModel& s, std::span<const uint8_t> a) {
       const auto index = s.CustomIndexOf(a[0]);
       if (!index) {
         s.NoteNotModelled("3 character " + std::to_string(a[0]));
         return;
       }
       s.DefineCharacter(*index, FiveBySevenRows(a.subspan(1)));
     },
     "define character"},
    {kDimming, 1, nullptr, "dimming"},
    {kBackspace, 0, [](ScreenModel& s, auto) { s.Step(false); }, "cursor left"},
    {kCursorRight, 0, [](ScreenModel& s, auto) { s.Step(true); }, "cursor right"},
    {kLineFeed, 0, [](ScreenModel& s, auto) { s.LineFeed(); }, "line feed"},
    {kCarriageReturn, 0, [](ScreenModel& s, auto) { s.CarriageReturn(); }, "carriage return"},
    {kSetCursorPosition, 1, SetLinearPosition, "position"},
    {kNormalMode, 0, [](ScreenModel& s, auto) { s.SetScrolling(false); }, "normal mode"},
    {kVerticalScrollMode, 0, [](ScreenModel& s, auto) { s.SetScrolling(true); },
     "vertical scroll mode"},
    {kHorizontalScrollMode, 0, nullptr, "horizontal scroll mode"},
    {kCursorOff, 0, [](ScreenModel& s, auto) { s.SetStyle({}); }, "cursor off"},
    {kCursorOn, 0, [](ScreenModel& s, auto) { s.SetStyle({.underline = true}); }, "cursor on"},
    {kReset, 0,
     [](ScreenModel& s, auto) {
       s.Clear();
       s.SetScrolling(false);
       s.SetStyle({});
     },
     "reset"},
};

class FutabaParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen) override {
    if (pending_.Active()) {
      pending_.Add(byte, screen);
    } else if (byte >= 32) {
      screen.Write(byte);
    } else if (const FixedCommand* command = FindCommand(kCommands, byte)) {
      pending_.Start(*command, std::to_string(byte), screen);
    } else {
      screen.NoteNotModelled("byte " + std::to_string(byte));
    }
  }

 private:
  PendingCommand pending_;
};

}  // namespace

std::unique_ptr<CommandParser> MakeFutabaParser(ScreenModel&) {
  return std::make_unique<FutabaParser>();
}

}  // namespace vantrel::display
