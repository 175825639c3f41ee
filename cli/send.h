// Sending bytes to a port as one press of the window does: open, apply the settings, write,
// close.
#pragma once

#include <csignal>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "exit_status.h"
#include "pacing.h"

namespace vantrel::cli {

struct SendTarget {
  int port = 1;          // a port number (IsPortNumber); ignored when device is given
  int baud_rate = 9600;  // one of kBaudRates
  std::string device;    // a device named directly, or empty
};

struct SendOptions {
  Pacing pacing;  // pauses after bytes, or none
  // Draw a progress line on err while the write runs (the caller decides whether err is a
  // terminal and the write, pauses included, is long).
  bool show_progress = false;
  // Set to a signal's number (by StopSignals) to stop the send between two writes; null when
  // nothing stops it.
  const volatile std::sig_atomic_t* stop_signal = nullptr;
};

// Reports an invalid port or baud rate on err (with the accepted values) and returns its status;
// kOk when both are valid.
ExitStatus CheckTarget(const SendTarget& target, std::ostream& err);

// Opens the target, applies the line settings, writes bytes and closes it. The target must have
// passed CheckTarget, which the send command runs before it reads any input. Failures are
// reported on err, naming the port and its device. A send that a signal stops says on err how
// many bytes went, closes the port and returns StatusAfterSignal.
ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, const SendOptions& options,
                     std::ostream& err);

}  // namespace vantrel::cli
