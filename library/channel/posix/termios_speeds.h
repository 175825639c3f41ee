// The termios speed codes (B9600, ...) of the baud rates a Linux serial driver takes, both ways:
// the device back-end sets them, the virtual display and the test tools read them back.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

namespace vantrel {

// The code of baud_rate, or nothing for a rate that termios has no code for.
std::optional<speed_t> SpeedCodeOf(uint32_t baud_rate);

// The baud rate of code; 0 for B0 (hang up) and for a code not in the table.
uint32_t BaudRateOf(speed_t code);

}  // namespace vantrel
