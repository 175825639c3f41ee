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
#include "vfd_control_codes.h"

namespace vantrel::display {
namespace {

// The commands.
enum : uint8_t {
  kDefineCustomCharacter = 3,
  kDimming = 4,
  kSetCursorPosition = 16,
  kReset = 31,
};

constexpr FixedCommand kCommands[] = {
    {kDefineCustomCharacter, 6,
     [](ScreenModel& s, EventJournal& j, std::span<const uint8_t> a) {
       const auto index = s.CustomIndexOf(a[0]);
       if (!index) {
         j.NoteNotModelled("3 character " + std::to_string(a[0]));
         return;
       }
       s.DefineCharacter(*index, FiveBySevenRows(a.subspan(1)));
     },
     "define character"},
    {kDimming, 1, nullptr, "dimming"},
    {kSetCursorPosition, 1, SetLinearPosition, "position"},
    {kReset, 0, [](ScreenModel& s, EventJournal&, auto) { ResetVfd(s); }, "reset"},
};

}  // namespace

std::unique_ptr<CommandParser> MakeFutabaParser(ScreenModel&) {
  return MakeControlCodeParser({kCommands, kVfdControlCodes});
}

}  // namespace vantrel::display
