// SIGINT and SIGTERM during a send (on Windows Ctrl-C, and Ctrl-Break or the console's close, as
// these two): caught so that the send stops wherever it waits, says how far
// it got and releases the port, instead of leaving the progress line and the port behind. A stop
// reaches every wait of a send: a pause waits on the stop's own wake (SleepUnlessStopped), and
// the channel's open, line settings, writes and close end at its interrupt (ChannelStop).
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>

#include "exit_status.h"

namespace vantrel {
class SerialChannel;
}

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
  static const std::atomic<int>& Caught();
};

// While it lives, a stop signal interrupts channel (SerialChannel::Interrupt), which ends the
// operation in progress or the next one; a signal caught before it came does so at once. The
// channel must outlive it. Its end waits for a handler still busy with the channel in another
// thread (a signal may land in any thread), so that none touches the channel once it is gone.
// Only one may live at a time, within the life of a StopSignals.
class ChannelStop {
 public:
  explicit ChannelStop(SerialChannel& channel);
  ~ChannelStop();
  ChannelStop(const ChannelStop&) = delete;
  ChannelStop& operator=(const ChannelStop&) = delete;
};

// Waits until until, or until a stop signal is caught, whichever comes first: at once when one
// has been. Without a living StopSignals it simply waits.
void SleepUnlessStopped(std::chrono::steady_clock::time_point until);

enum class StreamRead { kBytes, kTimedOut, kStopped, kEnd, kFailed };

// Appends to bytes what the stream fd (standard input: a pipe, a terminal or console, a file)
// has to give, waiting for it until until or until a stop signal is caught, whichever comes
// first: kStopped at once when one has been. kEnd at the stream's end; kFailed with error set to
// the errno value of a read that failed. On Linux the wait is poll's; on Windows, where a pipe
// cannot be waited on, a thread of the program's own reads the stream and hands its bytes over.
StreamRead ReadStreamUnlessStopped(int fd, std::chrono::steady_clock::time_point until,
                                   std::string& bytes, int& error);

// The exit status of a send that signal_number stopped: 130 for SIGINT, 143 for SIGTERM, as a
// shell reports a program those signals end.
inline ExitStatus StatusAfterSignal(int signal_number) {
  return signal_number == SIGTERM ? ExitStatus::kTerminated : ExitStatus::kInterrupted;
}

}  // namespace vantrel::cli
