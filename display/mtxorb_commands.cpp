// The Matrix Orbital LCD series' command set (LCD2041 and its kin, LCDd's MtxOrb driver with
// Type=lcd): every byte is a character except 254, which is followed by a command letter and that
// command's argument bytes.
//
// Characters: 0..7 show the custom patterns, 32..126 ASCII, 255 the solid block; any other code
// is written, drawn as a hollow box and listed as "glyph N". At power-on line wrap and scrolling
// are off, so text runs on in the controller's address order (row 1, row 3, row 2, row 4 on a
// 20x4) until 254 'C' turns wrapping on.
#include "command_set.h"

namespace vantrel::display {
namespace {

constexpr uint8_t kCommandPrefix = 254;

void SetCursorFlag(ScreenModel& screen, bool CursorStyle::*flag, bool on) {
  CursorStyle style = screen.Style();
  style.*flag = on;
  screen.SetStyle(style);
}

constexpr FixedCommand kCommands[] = {
    {'X', 0, [](ScreenModel& s, auto) { s.Clear(); }},
    {'H', 0,
     [](ScreenModel& s, auto) {
       s.MoveTo({0, 0});
     }},
    {'G', 2,
     [](ScreenModel& s, std::span<const uint8_t> a) {
       const int column = a[0] - 1;
       const int row = a[1] - 1;
       if (column < 0 || column >= s.Size().columns || row < 0 || row >= s.Size().rows) {
         s.NoteNotModelled("FE G beyond the glass");
         return;
       }
       s.MoveTo({row, column});
     }},
    {'J', 0, [](ScreenModel& s, auto) { SetCursorFlag(s, &CursorStyle::underline, true); }},
    {'K', 0, [](ScreenModel& s, auto) { SetCursorFlag(s, &CursorStyle::underline, false); }},
    {'S', 0, [](ScreenModel& s, auto) { SetCursorFlag(s, &CursorStyle::blink, true); }},
    {'T', 0, [](ScreenModel& s, auto) { SetCursorFlag(s, &CursorStyle::blink, false); }},
    {'L', 0, [](ScreenModel& s, auto) { s.Step(false); }},
    {'M', 0, [](ScreenModel& s, auto) { s.Step(true); }},
    {'B', 1,
     [](ScreenModel& s, std::span<const uint8_t> a) {
       s.SetBacklight(true);
       // Minutes until the backlight goes out again; 0 keeps it on.
       if (a[0] != 0) s.NoteNotModelled("FE B backlight timer");
     }},
    {'F', 0, [](ScreenModel& s, auto) { s.SetBacklight(false); }},
    // Brightness 0..255: the picture shows any level above 0 as lit.
    {153, 1, [](ScreenModel& s, std::span<const uint8_t> a) { s.SetBacklight(a[0] != 0); }},
    {'N', 9,
     [](ScreenModel& s, std::span<const uint8_t> a) {
       if (!DefineCharacter(s, a)) s.NoteNotModelled("FE N character " + std::to_string(a[0]));
     }},
    {'C', 0, [](ScreenModel& s, auto) { s.SetLineEnd(LineEnd::kNextRow); }},
    {'D', 0, [](ScreenModel& s, auto) { s.SetLineEnd(LineEnd::kController); }},
    {'Q', 0, [](ScreenModel& s, auto) { s.SetScrolling(true); }},
    {'R', 0, [](ScreenModel& s, auto) { s.SetScrolling(false); }},
    // Known, with their arguments, but not modelled.
    {'P', 1, nullptr, "contrast"},
    {'Y', 1, nullptr, "VFD brightness"},
    {'V', 0, nullptr, "output off"},
    {'W', 0, nullptr, "output on"},
    {'7', 0, nullptr, "read module type"},
    {'6', 0, nullptr, "read firmware version"},
    {'5', 0, nullptr, "read serial number"},
    {'4', 2, nullptr, "set serial number"},
    {'3', 1, nullptr, "I2C address"},
    {'9', 1, nullptr, "serial speed"},
    {'h', 0, nullptr, "horizontal bar init"},
    {'v', 0, nullptr, "wide vertical bar init"},
    {'s', 0, nullptr, "narrow vertical bar init"},
    {'|', 4, nullptr, "horizontal bar"},
    {'=', 2, nullptr, "vertical bar"},
    {'n', 0, nullptr, "large digits init"},
    {'#', 2, nullptr, "large digit"},
};

class MatrixOrbitalParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen) override {
    if (pending_.Active()) {
      pending_.Add(byte, screen);
    } else if (after_prefix_) {
      after_prefix_ = false;
      const std::string kind = "FE " + ByteName(byte);
      if (const FixedCommand* command = FindCommand(kCommands, byte)) {
        pending_.Start(*command, kind, screen);
      } else {
        screen.NoteNotModelled(kind);
      }
    } else if (byte == kCommandPrefix) {
      after_prefix_ = true;
    } else {
      screen.Write(byte);
    }
  }

 private:
  bool after_prefix_ = false;
  PendingCommand pending_;
};

}  // namespace

std::unique_ptr<CommandParser> MakeMatrixOrbitalParser(ScreenModel& screen) {
  screen.SetLineEnd(LineEnd::kController);
  return std::make_unique<MatrixOrbitalParser>();
}

}  // namespace vantrel::display
