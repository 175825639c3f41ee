// The live picture of the module on a terminal, drawn with ANSI escapes.
#pragma once

#include <string>

#include "display_module.h"

namespace vantrel::display {

// The whole picture from the terminal's top left: title, framed glass (colours for the
// backlight, the cursor in its style), status lines and the custom characters. flash inverts
// the glass for the bell.
//
// A cell shows its character when that is ASCII text; any other glyph (custom characters, the
// solid block) shows its dots reduced to one braille character, each braille dot raised when
// any dot of its block is lit (blocks of two dot rows by the left or right half of the columns).
// Below the status lines the eight custom patterns are drawn at full size in half blocks.
std::string TerminalPicture(const DisplayModule& module, const std::string& device, bool flash);

// "vantrel display 20x4 on DEVICE", with the command set's name after the size when it is not
// the default one.
std::string DisplayTitle(const DisplayModule& module, const std::string& device);

}  // namespace vantrel::display
