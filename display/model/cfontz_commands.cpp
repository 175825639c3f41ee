// The Crystalfontz CFA632/CFA634 command set (LCDd's CFontz driver, firmware before 2.0): bytes
// 0..31 are commands, some followed by argument bytes; everything else is a character.
//
// Characters: 128..135 show the custom patterns, 32..126 ASCII, 255 the solid block; other codes
// are written, drawn as a hollow box and listed as "glyph N". The cells are 6 dots wide with no
// gap between them: the built-in font leaves the first dot column dark as the gap, while custom
// patterns use all six (bit 5 the leftmost dot).
//
// Commands whose arguments are not known here (boot screen, bar graph, marquee, large numbers,
// escape sequences) are listed as not modelled and what follows them is read as usual.
#include "command_set.h"

namespace vantrel::display {
namespace {

// The commands: every byte below 32 but 16 and 29.
enum : uint8_t {
  kNull = 0,
  kHome = 1,
  kHideDisplay = 2,
  kRestoreDisplay = 3,
  kHideCursor = 4,
  kUnderlineCursor = 5,
  kBlinkingBlockCursor = 6,
  kInvertingBlockCursor = 7,
  kBackspace = 8,
  kBootScreen = 9,
  kLineFeed = 10,
  kDeleteInPlace = 11,
  kClearScreen = 12,
  kCarriageReturn = 13,
  kSetBacklight = 14,
  kSetContrast = 15,
  kSetCursorPosition = 17,
  kHorizontalBarGraph = 18,
  kScrollOn = 19,
  kScrollOff = 20,
  kSetMarqueeText = 21,
  kMarqueeOn = 22,
  kWrapOn = 23,
  kWrapOff = 24,
  kDefineCustomCharacter = 25,
  kReboot = 26,
  kEscapeSequence = 27,
  kLargeNumber = 28,
  kSendToController = 30,
  kShowInformationScreen = 31,
};

constexpr FixedCommand kCommands[] = {
    {kNull, 0, [](ScreenModel&, EventJournal&, auto) {}, "null"},  // Ignored by the module.
    {kHome, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       s.MoveTo({0, 0});
     },
     "home"},
    {kHideDisplay, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetDisplayOn(false); },
     "hide display"},
    {kRestoreDisplay, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetDisplayOn(true); },
     "restore display"},
    {kHideCursor, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({}); }, "hide cursor"},
    {kUnderlineCursor, 0,
     [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({.underline = true}); },
     "underline cursor"},
    {kBlinkingBlockCursor, 0,
     [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({.blink = true}); },
     "blinking block cursor"},
    {kInvertingBlockCursor, 0,
     [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({.inverting = true}); },
     "inverting block cursor"},
    {kBackspace, 0, [](ScreenModel& s, EventJournal&, auto) { s.Backspace(); }, "backspace"},
    {kBootScreen, 0, nullptr, "boot screen"},
    {kLineFeed, 0, [](ScreenModel& s, EventJournal&, auto) { s.LineFeed(); }, "line feed"},
    {kDeleteInPlace, 0, [](ScreenModel& s, EventJournal&, auto) { s.EraseAtCursor(); },
     "delete in place"},
    {kClearScreen, 0, [](ScreenModel& s, EventJournal&, auto) { s.Clear(); }, "clear"},
    {kCarriageReturn, 0, [](ScreenModel& s, EventJournal&, auto) { s.CarriageReturn(); },
     "carriage return"},
    // Backlight 0..100: the picture shows any level above 0 as lit.
    {kSetBacklight, 1,
     [](ScreenModel& s, EventJournal&, std::span<const uint8_t> a) { s.SetBacklight(a[0] != 0); },
     "backlight"},
    {kSetContrast, 1, nullptr, "contrast"},
    {kSetCursorPosition, 2,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       if (a[0] >= s.Size().columns || a[1] >= s.Size().rows) {
         j.NoteNotModelled("17 beyond the glass");
         return;
       }
       s.MoveTo({a[1], a[0]});
     },
     "position"},
    {kHorizontalBarGraph, 0, nullptr, "bar graph"},
    {kScrollOn, 0, nullptr, "scroll on"},
    {kScrollOff, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetScrolling(false); },
     "scroll off"},
    {kSetMarqueeText, 0, nullptr, "marquee text"},
    {kMarqueeOn, 0, nullptr, "marquee on"},
    {kWrapOn, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetLineEnd(LineEnd::kNextRow); },
     "wrap on"},
    {kWrapOff, 0, nullptr, "wrap off"},
    {kDefineCustomCharacter, 9,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       if (!DefineCharacter(s, a)) j.NoteNotModelled("25 character " + std::to_string(a[0]));
     },
     "define character"},
    {kReboot, 0, nullptr, "reboot"},
    {kEscapeSequence, 0, nullptr, "escape"},
    {kLargeNumber, 0, nullptr, "large number"},
    {kSendToController, 2, nullptr, "controller data"},
    {kShowInformationScreen, 0, nullptr, "information screen"},
};

}  // namespace

std::unique_ptr<CommandParser> MakeCrystalfontzParser(ScreenModel&) {
  return MakeControlCodeParser({kCommands});
}

}  // namespace vantrel::display
