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

constexpr FixedCommand kCommands[] = {
    {0, 0, [](ScreenModel&, auto) {}},  // Null, ignored by the module.
    {1, 0,
     [](ScreenModel& s, auto) {
       s.MoveTo({0, 0});
     }},
    {2, 0, [](ScreenModel& s, auto) { s.SetDisplayOn(false); }},
    {3, 0, [](ScreenModel& s, auto) { s.SetDisplayOn(true); }},
    {4, 0, [](ScreenModel& s, auto) { s.SetStyle({}); }},
    {5, 0, [](ScreenModel& s, auto) { s.SetStyle({.underline = true}); }},
    {6, 0, [](ScreenModel& s, auto) { s.SetStyle({.blink = true}); }},
    {7, 0, [](ScreenModel& s, auto) { s.SetStyle({.inverting = true}); }},
    {8, 0, [](ScreenModel& s, auto) { s.Backspace(); }},
    {9, 0, nullptr, "boot screen"},
    {10, 0, [](ScreenModel& s, auto) { s.LineFeed(); }},
    {11, 0, [](ScreenModel& s, auto) { s.EraseAtCursor(); }},
    {12, 0, [](ScreenModel& s, auto) { s.Clear(); }},
    {13, 0, [](ScreenModel& s, auto) { s.CarriageReturn(); }},
    // Backlight 0..100: the picture shows any level above 0 as lit.
    {14, 1, [](ScreenModel& s, std::span<const uint8_t> a) { s.SetBacklight(a[0] != 0); }},
    {15, 1, nullptr, "contrast"},
    {17, 2,
     [](ScreenModel& s, std::span<const uint8_t> a) {
       if (a[0] >= s.Size().columns || a[1] >= s.Size().rows) {
         s.NoteNotModelled("17 beyond the glass");
         return;
       }
       s.MoveTo({a[1], a[0]});
     }},
    {18, 0, nullptr, "bar graph"},
    {19, 0, nullptr, "scroll on"},
    {20, 0, [](ScreenModel& s, auto) { s.SetScrolling(false); }},
    {21, 0, nullptr, "marquee text"},
    {22, 0, nullptr, "marquee on"},
    {23, 0, [](ScreenModel& s, auto) { s.SetLineEnd(LineEnd::kNextRow); }},
    {24, 0, nullptr, "wrap off"},
    {25, 9,
     [](ScreenModel& s, std::span<const uint8_t> a) {
       if (!DefineCharacter(s, a)) s.NoteNotModelled("25 character " + std::to_string(a[0]));
     }},
    {26, 0, nullptr, "reboot"},
    {27, 0, nullptr, "escape"},
    {28, 0, nullptr, "large number"},
    {30, 2, nullptr, "controller data"},
    {31, 0, nullptr, "information screen"},
};

class CrystalfontzParser : public CommandParser {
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

std::unique_ptr<CommandParser> MakeCrystalfontzParser(ScreenModel&) {
  return std::make_unique<CrystalfontzParser>();
}

}  // namespace vantrel::display
