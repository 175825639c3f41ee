// The port of a followed send (`vantrel send --follow` or `--watch`): opened when the run starts,
// and with --reconnect opened again whenever it has gone, the waits between the attempts backing
// off from kFirstReopenWait to kLongestReopenWait.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "chunked_writer.h"
#include "exit_status.h"
#include "send_request.h"
#include "serial_channel.h"

namespace vantrel::cli {

// The waits between attempts to open a port that has gone: the first, doubled up to the last.
inline constexpr std::chrono::milliseconds kFirstReopenWait{100};
inline constexpr std::chrono::milliseconds kLongestReopenWait{5000};

class HeldPort {
 public:
  // request, options and err must outlive the port; label names the device that request's
  // target resolved to (ResolveTarget).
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

  // What the waits between attempts to open the port do for the time given (by default, sleep
  // that long or until a stop signal).
  void SetWait(std::function<void(std::chrono::steady_clock::duration)> wait) {
    wait_ = std::move(wait);
  }

 private:
  const SendRequest& request_;
  const PortLabel label_;
  const WriteOptions& options_;
  std::ostream& err_;
  SerialChannel channel_;
  bool trace_started_ = false;
  size_t written_ = 0;
  std::function<void(std::chrono::steady_clock::duration)> wait_;
};

}  // namespace vantrel::cli
