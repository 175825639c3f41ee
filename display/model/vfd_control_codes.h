// The control codes that Noritake's and Futaba's serial VFD modules share: the cursor's moves,
// the text modes and the cursor on and off.
#pragma once

#include "command_set.h"

namespace vantrel::display {

enum : uint8_t {
  kVfdBackspace = 8,
  kVfdCursorRight = 9,  // HT: LCDd skips the cells it keeps with it.
  kVfdLineFeed = 10,
  kVfdCarriageReturn = 13,
  kVfdOverwriteMode = 17,         // DC1: from the end of the last row back to the first.
  kVfdVerticalScrollMode = 18,    // DC2: on on a blank last row instead.
  kVfdHorizontalScrollMode = 19,  // DC3
  kVfdCursorOff = 20,             // DC4
  kVfdCursorOn = 21,              // DC5
};

inline constexpr FixedCommand kVfdControlCodes[] = {
    {kVfdBackspace, 0, [](ScreenModel& s, EventJournal&, auto) { s.Step(false); }, "cursor left"},
    {kVfdCursorRight, 0, [](ScreenModel& s, EventJournal&, auto) { s.Step(true); }, "cursor right"},
    {kVfdLineFeed, 0, [](ScreenModel& s, EventJournal&, auto) { s.LineFeed(); }, "line feed"},
    {kVfdCarriageReturn, 0, [](ScreenModel& s, EventJournal&, auto) { s.CarriageReturn(); },
     "carriage return"},
    {kVfdOverwriteMode, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetScrolling(false); },
     "overwrite mode"},
    {kVfdVerticalScrollMode, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetScrolling(true); },
     "vertical scroll mode"},
    {kVfdHorizontalScrollMode, 0, nullptr, "horizontal scroll mode"},
    {kVfdCursorOff, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({}); }, "cursor off"},
    {kVfdCursorOn, 0, [](ScreenModel& s, EventJournal&, auto) { s.SetStyle({.underline = true}); },
     "cursor on"},
};

// Clears, homes, leaves the scroll mode and hides the cursor: the modules' initialize and reset.
inline void ResetVfd(ScreenModel& screen) {
  screen.Clear();
  screen.SetScrolling(false);
  screen.SetStyle({});
}

}  // namespace vantrel::display
