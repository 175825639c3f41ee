// One write of all the bytes of a send to an open port, in chunks: so that the progress line can
// move and pauses fall between the bytes they follow. A stop signal ends it wherever it waits.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "pacing.h"

namespace vantrel {
class SerialChannel;
}

namespace vantrel::cli {

struct WriteOptions {
  Pacing pacing;  // pauses after bytes, or none
  // Draw a progress line on err while the write runs (the caller decides whether err is a
  // terminal and the write, pauses included, is long).
  bool show_progress = false;
  // Set to a signal's number (StopSignals::Caught) to stop the write: no chunk starts after it,
  // and it ends a pause at once (SleepUnlessStopped); null when nothing stops it. The write in
  // progress ends at the channel's interrupt, which the signal raises (ChannelStop).
  const std::atomic<int>* stop_signal = nullptr;

  // Whether a stop signal has come.
  bool Stopped() const { return stop_signal != nullptr && stop_signal->load() != 0; }
};

// Writes bytes to channel at baud_rate as options say. The channel, bytes, options and err must
// outlive the writer.
class ChunkedWriter {
 public:
  ChunkedWriter(SerialChannel& channel, std::string_view bytes, uint32_t baud_rate,
                const WriteOptions& options, std::ostream& err);

  // Writes until all bytes went, a write fails (false; the channel's LastError says why, which
  // is std::errc::operation_canceled for a write that a stop signal ended) or a stop signal came
  // between two writes (true, with fewer bytes written).
  bool Run();

  // How many bytes the device has taken.
  size_t written() const { return written_; }

 private:
  using Clock = std::chrono::steady_clock;

  // Whether a stop signal has come.
  bool Stopped() const { return options_.Stopped(); }

  bool WriteChunk();
  void Pause(Microseconds length);
  void SleepUntil(Clock::time_point until);
  void Draw(bool always);

  SerialChannel& channel_;
  std::string_view bytes_;
  uint32_t baud_rate_;
  const WriteOptions& options_;
  std::ostream& err_;
  size_t chunk_;
  const Microseconds pause_total_;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  size_t written_ = 0;
  size_t stop_ = 0;  // where the chunk under way ends: the next place with a pause, or the end
  size_t next_pause_ = 0;  // index into the pacing's named pauses
  Microseconds paused_{0};
};

}  // namespace vantrel::cli
