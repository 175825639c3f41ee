// The port of a followed send (`vantrel send --follow` or `--watch`), and of each display a bridge
// serves: opened once and held, and with --reconnect opened again whenever it has gone, the waits
// between the attempts backing off from kFirstReopenWait to kLongestReopenWait.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "chunked_writer.h"
#include "exit_status.h"
#include "send_request.h"
#include "serial_channel.h"

namespace vantrel::cli {

// Whether a port that failed so may come back: its device gone or not there (yet), its server
// unreachable, busy with another client, or frozen (a write that timed out, a server that
// accepts the connection but does not answer).
bool MayComeBack(ExitStatus status, std::error_code error);

// What a held port is doing, for a caller that shows it (the bridge's status of each display).
enum class HeldPortState { kOpen, kWaiting, kFailed };

// The waits between attempts to open a port that has gone: the first, doubled up to the last.
inline constexpr std::chrono::milliseconds kFirstReopenWait{100};
inline constexpr std::chrono::milliseconds kLongestReopenWait{5000};

// The port of a followed send: opened when the run starts, and with --reconnect opened again
// whenever it has gone. The request, options and err must outlive it; label names the device
// that request's target resolved to (ResolveTarget). One thread uses it, apart from
// channel().Interrupt().
class HeldPort {
 public:
  using Clock = std::chrono::steady_clock;

  HeldPort(const SendRequest& request, PortLabel label, const WriteOptions& options,
           std::ostream& err);

  // Opens the port; with --reconnect a port that may come back is waited for, with a message
  // when the wait starts (unless announced already) and when it ends. The first wait between
  // two attempts is kFirstReopenWait at each call, every further one twice the one before, up to
  // kLongestReopenWait. Nothing once open or at a stop signal; otherwise the failure, reported.
  std::optional<ExitStatus> Open(bool announced = false);

  // Sends one piece. Nothing once the device has taken it all, or at a stop signal; otherwise
  // the status the run ends with, reported. With --reconnect a port that went away is reported
  // with what it took of the piece (the rest of the piece is not sent), waited for and opened
  // again, and the run goes on with the next piece.
  std::optional<ExitStatus> Send(std::string_view bytes);

  // Closes the port; the close waits until the device has taken what was written.
  std::optional<ExitStatus> Close(size_t total);

  SerialChannel& channel() { return channel_; }
  size_t written() const { return written_; }
  // The last failure met, whether the run went on after it or not; none before the first.
  const std::optional<Failure>& last_failure() const { return last_failure_; }

  // What the waits between attempts to open the port do for the time given (by default, sleep
  // that long or until a stop signal).
  void SetWait(std::function<void(Clock::duration)> wait) { wait_ = std::move(wait); }
  // Called as the port opens, starts to be waited for, or fails for good, with the failure's
  // message for the last two.
  void SetStateListener(std::function<void(HeldPortState, const std::string&)> listener) {
    listener_ = std::move(listener);
  }

 private:
  void Tell(HeldPortState state, const std::string& message) {
    if (listener_) listener_(state, message);
  }
  ExitStatus Fail(const Failure& failure);

  const SendRequest& request_;
  const PortLabel label_;
  const WriteOptions& options_;
  std::ostream& err_;
  SerialChannel channel_;
  bool trace_started_ = false;
  size_t written_ = 0;
  std::optional<Failure> last_failure_;
  std::function<void(Clock::duration)> wait_;
  std::function<void(HeldPortState, const std::string&)> listener_;
};

}  // namespace vantrel::cli
