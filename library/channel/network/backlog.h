// What a network port has handed to the server and may not yet have left the server's port: the
// server takes bytes into buffers of its own long before its port has sent them, so a write
// that the server has confirmed may still be on its way. The bounds of the writes and of the
// close are counted from the start of this backlog, not from each write's, whatever the pieces
// a text is written in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "serial_port.h"

namespace vantrel {

class Backlog {
 public:
  using Clock = std::chrono::steady_clock;

  // count bytes go to the server at now, bound for a port at baud_rate. A backlog that had time
  // to leave at half the rate by now is taken as gone, and a new one starts.
  void Add(size_t count, uint32_t baud_rate, Clock::time_point now) {
    if (bytes_ == 0 || now >= start_ + 2 * WireTime(bytes_, baud_rate_)) {
      start_ = now;
      bytes_ = 0;
    }
    bytes_ += count;
    baud_rate_ = baud_rate;
  }

  // When a write that adds to the backlog gives up: the whole backlog's WriteTimeLimit from its
  // start.
  Clock::time_point Deadline() const { return start_ + WriteTimeLimit(bytes_, baud_rate_); }
  // When a port at the rate has sent the whole backlog, before which a hang-up (on which a
  // server flushes its port) would drop the rest.
  Clock::time_point Sent() const { return start_ + WireTime(bytes_, baud_rate_); }

 private:
  Clock::time_point start_{};
  size_t bytes_ = 0;
  uint32_t baud_rate_ = kFallbackBaudRate;
};

}  // namespace vantrel
