// The sequence that puts an open port into the link's line settings, for the library and the
// command-line sender alike.
#pragma once

#include <cstdint>
#include <system_error>

#include "serial_channel.h"

namespace vantrel {

// The driver queue size recommended in each direction.
inline constexpr uint32_t kQueueSize = 1024;

// What the sequence does when the port refuses the baud rate.
enum class WhenBaudRateRefused {
  kGoOn,  // apply the other settings all the same (the library's exports)
  kStop,  // apply nothing more: a device that takes no baud rate is no serial port
};

// Applies the line settings to an open channel, each on its own and in this order: the baud
// rate; 8 data bits, which also resets the framing to one stop bit and no parity; parity
// checking off; one stop bit; output and input queues of kQueueSize bytes. A refused setting
// other than the baud rate never stops the ones after it.
// Returns the error with which the port refused the baud rate, empty when it took it; the other
// settings' outcomes are not reported (the channel's LastError() keeps the last failure).
std::error_code ApplyLineSettings(SerialChannel& channel, uint32_t baud_rate,
                                  WhenBaudRateRefused when_refused);

}  // namespace vantrel
