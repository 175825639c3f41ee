// Sending bytes to a port as one press of the window does: open, apply the settings, write,
// close.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "exit_status.h"

namespace vantrel::cli {

struct SendTarget {
  int port = 1;          // a port number (IsPortNumber); ignored when device is given
  int baud_rate = 9600;  // one of kBaudRates
  std::string device;    // a device named directly, or empty
};

// Reports an invalid port or baud rate on err (with the accepted values) and returns its status;
// kOk when both are valid.
ExitStatus CheckTarget(const SendTarget& target, std::ostream& err);

// Opens the target, applies the line settings, writes bytes and closes it. The target must have
// passed CheckTarget, which the send command runs before it reads any input. Failures are
// reported on err, naming the port and its device. show_progress: draw a progress line on err
// while the write runs (the caller decides whether err is a terminal and the write is long).
ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, std::ostream& err,
                     bool show_progress);

}  // namespace vantrel::cli
