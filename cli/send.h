// Sending bytes to a port as one press of the window does: open, apply the settings, write,
// close.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "chunked_writer.h"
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
// reported on err, naming the port and its device. A send that a signal stops says on err how
// many bytes went, closes the port and returns StatusAfterSignal.
ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, const WriteOptions& options,
                     std::ostream& err);

}  // namespace vantrel::cli
