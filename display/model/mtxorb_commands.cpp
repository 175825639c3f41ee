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
// The commands, by the byte that follows the prefix: mostly letters.
enum : uint8_t {
  kClearScreen = 'X',
  kHome = 'H',
  kSetCursorPosition = 'G',
  kUnderlineCursorOn = 'J',
  kUnderlineCursorOff = 'K',
  kBlinkingBlockCursorOn = 'S',
  kBlinkingBlockCursorOff = 'T',
  kCursorLeft = 'L',
  kCursorRight = 'M',
  kBacklightOn = 'B',
  kBacklightOff = 'F',
  kSetBrightness = 153,
  kDefineCustomCharacter = 'N',
  kLineWrapOn = 'C',
  kLineWrapOff = 'D',
  kAutoScrollOn = 'Q',
  kAutoScrollOff = 'R',
  kSetContrast = 'P',
  kSetVfdBrightness = 'Y',
  kGeneralPurposeOutputOff = 'V',
  kGeneralPurposeOutputOn = 'W',
  kReadModuleType = '7',
  kReadFirmwareVersion = '6',
  kReadSerialNumber = '5',
  kSetSerialNumber = '4',
  kSetI2cAddress = '3',
  kSetSerialSpeed = '9',
  kInitHorizontalBar = 'h',
  kInitWideVerticalBar = 'v',
  kInitNarrowVerticalBar = 's',
  kDrawHorizontalBar = '|',
  kDrawVerticalBar = '=',
  kInitLargeDigits = 'n',
  kDrawLargeDigit = '#',
};

void SetCursorFlag(ScreenModel& screen, bool CursorStyle::*flag, bool on) {
  CursorStyle style = screen.Style();
  style.*flag = on;
  screen.SetStyle(style);
}

constexpr FixedCommand kCommands[] = {
    {kClearScreen, 0, [](ScreenModel& s, EventJournal&, auto) { s.Clear(); }, "clear"},
    {kHome, 0,
     [](ScreenModel& s, EventJournal&, auto) {
       s.MoveTo({0, 0});
     },
     "home"},
    {kSetCursorPosition, 2,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       const int column = a[0] - 1;
       const int row = a[1] - 1;
       if (column < 0 || column >= s.Size().columns || row < 0 || row >= s.Size().rows) {
         j.NoteNotModelled("FE G beyond the glass");
         return;
       }
       s.MoveTo({row, column});
     },
     "position"},
    {kUnderlineCursorOn, 0,
     [](ScreenModel& s, EventJournal&, auto) { SetCursorFlag(s, &CursorStyle::underline, true); },
     "underline cursor on"},
    {kUnderlineCursorOff, 0,
     [](ScreenModel& s, EventJournal&, auto) { SetCursorFlag(s, &CursorStyle::underline, false); },
     "underline cursor off"},
    {kBlinkingBlockCursorOn, 0,
     [](ScreenModel& s, EventJournal&, auto) { SetCursorFlag(s, &CursorStyle::blink, true); },
     "blinking block cursor on"},
    {kBlinkingBlockCursorOff, 0,
     [](ScreenModel& s, EventJournal&, auto) { SetCursorFlag(s, &CursorStyle::blink, false); },
     "blinking block cursor off"},
    {kCursorLeft, 0, [](ScreenModel& s, EventJournal&, auto) { s.Step(false); }, "cursor left"},
    {kCursorRight, 0, [](ScreenModel& s, EventJournal&, auto) { s.Step(true); }, "cursor right"},
    {kBacklightOn, 1,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       s.SetBacklight(true);
       // Minutes until the backlight goes out again; 0 keeps it on.
       if (a[0] != 0) j.NoteNotModelled("FE B backlight timer");
     },
     "backlight on"},
    {kBacklightOff, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetBacklight(false); },
     "backlight off"},
    // Brightness 0..255: the picture shows any level above 0 as lit.
    {kSetBrightness, 1,
     [](ScreenModel& s, EventJournal&, std::span<const uint8_t> a) { s.SetBacklight(a[0] != 0); },
     "brightness"},
    {kDefineCustomCharacter, 9,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       if (!DefineCharacter(s, a)) j.NoteNotModelled("FE N character " + std::to_string(a[0]));
     },
     "define character"},
    {kLineWrapOn, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetLineEnd(LineEnd::kNextRow); },
     "line wrap on"},
    {kLineWrapOff, 0,
     [](ScreenModel& s, EventJournal&, auto) { s.SetLineEnd(LineEnd::kController); },
     "line wrap off"},
    {kAutoScrollOn, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetScrolling(true); },
     "scrolling on"},
    {kAutoScrollOff, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetScrolling(false); },
     "scrolling off"},
    // Known, with their arguments, but not modelled.
    {kSetContrast, 1, nullptr, "contrast"},
    {kSetVfdBrightness, 1, nullptr, "VFD brightness"},
    {kGeneralPurposeOutputOff, 0, nullptr, "output off"},
    {kGeneralPurposeOutputOn, 0, nullptr, "output on"},
    {kReadModuleType, 0, nullptr, "read module type"},
    {kReadFirmwareVersion, 0, nullptr, "read firmware version"},
    {kReadSerialNumber, 0, nullptr, "read serial number"},
    {kSetSerialNumber, 2, nullptr, "set serial number"},
    {kSetI2cAddress, 1, nullptr, "I2C address"},
    {kSetSerialSpeed, 1, nullptr, "serial speed"},
    {kInitHorizontalBar, 0, nullptr, "horizontal bar init"},
    {kInitWideVerticalBar, 0, nullptr, "wide vertical bar init"},
    {kInitNarrowVerticalBar, 0, nullptr, "narrow vertical bar init"},
    {kDrawHorizontalBar, 4, nullptr, "horizontal bar"},
    {kDrawVerticalBar, 2, nullptr, "vertical bar"},
    {kInitLargeDigits, 0, nullptr, "large digits init"},
    {kDrawLargeDigit, 2, nullptr, "large digit"},
};

class MatrixOrbitalParser : public CommandParser {
 public:
  void Feed(uint8_t byte, ScreenModel& screen, EventJournal& journal) override {
    if (pending_.Active()) {
      pending_.Add(byte, screen, journal);
    } else if (after_prefix_) {
      after_prefix_ = false;
      const std::string kind = "FE " + ByteName(byte);
      if (const FixedCommand* command = FindCommand(kCommands, byte)) {
        pending_.Start(*command, kind, screen, journal);
      } else {
        journal.NoteNotModelled(kind);
      }
    } else if (byte == kCommandPrefix) {
      after_prefix_ = true;
    } else {
      WriteCharacter(byte, screen, journal);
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
