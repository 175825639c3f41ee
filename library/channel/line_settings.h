// The sequence that puts an open port into the link's line settings, for the library and the
// command-line sender alike.
#pragma once

#include <cstdint>
#include <system_error>

#include "serial_channel.h"

namespace vantrel {

// The driver queue size recommended in each direction.
inline constexpr uint32_t kQueueSize = 1024;

// What the sequence does when the port refuses the baud rate or another setting.
enum class WhenBaudRateRefused {
  // Apply the other settings all the same, and report only a refused baud rate (the library's
  // exports).
  kGoOn,
  // Apply nothing more, and report the refusal: a device that takes no baud rate is no serial
  // port, and a server that answers with another framing would garble the text.
  kStop,
};

// Applies the line settings to an open channel, each on its own and in this order: the baud
// rate; 8 data bits, which also resets the framing to one stop bit and no parity; parity
// checking off; one stop bit; output and input queues of kQueueSize bytes.
// With kGoOn a refused setting never stops the ones after it, and the result is the error with
// which the port refused the baud rate, empty when it took it (the channel's LastError() keeps
// the last failure). With kStop the first refused setting ends the sequence, and the result is
// its error.
std::error_code ApplyLineSettings(SerialChannel& channel, uint32_t baud_rate,
                                  WhenBaudRateRefused when_refused);

}  // namespace vantrel
