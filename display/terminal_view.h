// The live picture of the module on a terminal, drawn with ANSI escapes.
#pragma once

#include <string>

#include "display_module.h"

namespace vantrel::display {

// The whole picture from the terminal's top left: title, framed glass (colours for the
// backlight, the cursor in its style), and status lines. flash inverts the glass for the bell.
std::string TerminalPicture(const DisplayModule& module, const std::string& device, bool flash);

}  // namespace vantrel::display
