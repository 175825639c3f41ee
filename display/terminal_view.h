// The live picture of the module on a terminal, drawn with ANSI escapes.
#pragma once

#include <string>
#include <vector>

#include "display_module.h"

namespace vantrel::display {

// The whole picture from the terminal's top left: title, framed glass (colours for the
// backlight, the cursor in its style), status lines (the first of them line_status, the line's
// settings) and the custom characters. flash inverts
// the glass for the bell; width is the terminal's, to which the not-modelled list is wrapped
// between its items.
//
// A cell shows its CellCharacter (screen_picture.h). Below the status lines the eight custom
// patterns are drawn at full size in half blocks.
std::string TerminalPicture(const DisplayModule& module, const std::string& line_status,
                            const std::string& device, bool flash, int width);

// "bytes 12, cursor row 1 col 3, underline, backlight on": what came and the module's state.
std::string StateLine(const DisplayModule& module);

// The status lines below the glass, unwrapped: line_status, StateLine, the last commands and,
// when anything was not modelled, the list of it.
std::vector<std::string> StatusLines(const DisplayModule& module, const std::string& line_status);

// "vantrel display 20x4 on DEVICE", with the command set's name after the size when it is not
// the default one.
std::string DisplayTitle(const DisplayModule& module, const std::string& device);

}  // namespace vantrel::display
