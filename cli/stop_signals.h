// SIGINT and SIGTERM during a send: caught so that the send can stop between two writes, say how
// far it got and release the port, instead of leaving the progress line and the port behind.
#pragma once

#include <csignal>
#include <iterator>

#include "exit_status.h"

namespace vantrel::cli {

// Catches SIGINT and SIGTERM for as long as it lives; their earlier handling returns afterwards.
// Only one may live at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the signal caught, or 0. A handler sets it, so it is read anew each time.
  static const volatile std::sig_atomic_t& Caught();
};

// The exit status of a send that signal_number stopped: 130 for SIGINT, 143 for SIGTERM, as a
// shell reports a program those signals end.
ExitStatus StatusAfterSignal(int signal_number);

}  // namespace vantrel::cli
