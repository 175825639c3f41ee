#include "chunked_writer.h"

#include <algorithm>
#include <ostream>

#include "progress.h"
#include "serial_channel.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

using Seconds = std::chrono::duration<double>;

// A write without a progress line starts with a quarter of a second on the line and grows its
// chunks while the device takes them at once (a pseudo-terminal, an adapter that ignores the
// rate), up to this size. A stop signal ends a chunk midway, through the channel's interrupt.
constexpr size_t kLargestChunk = 1 << 20;
constexpr auto kQuickWrite = std::chrono::milliseconds(50);
constexpr auto kSlowWrite = std::chrono::milliseconds(500);
// The progress line is redrawn at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

}  // namespace

ChunkedWriter::ChunkedWriter(SerialChannel& channel, std::string_view bytes, uint32_t baud_rate,
                             const WriteOptions& options, std::ostream& err)
    : channel_(channel),
      bytes_(bytes),
      baud_rate_(baud_rate),
      options_(options),
      err_(err),
      chunk_(ProgressChunkSize(baud_rate)),
      pause_total_(options.pacing.Total(bytes.size())) {}

bool ChunkedWriter::Run() {
  start_ = Clock::now();
  Draw(true);
  bool ok = true;
  while (ok && written_ < bytes_.size() && !Stopped()) {
    ok = WriteChunk();
    Draw(false);
    if (ok && written_ == stop_) Pause(options_.pacing.PauseAt(written_, next_pause_));
  }
  if (options_.show_progress) {
    Draw(true);
    err_ << '\n';
  }
  return ok;
}

bool ChunkedWriter::WriteChunk() {
  stop_ = options_.pacing.NextStop(written_, bytes_.size(), next_pause_);
  const size_t count = std::min(chunk_, stop_ - written_);
  if (options_.show_progress && written_ > chunk_) {
    // The driver takes a few kilobytes at once and sends them later, so the chunks are paced
    // to the line, one chunk ahead of it: the line shows what goes out, and the driver's
    // queue never holds more than the close waits for.
    SleepUntil(start_ + std::chrono::duration_cast<Clock::duration>(
                            Seconds(LineSeconds(written_ - chunk_, baud_rate_)) + paused_));
    if (Stopped()) return true;
  }
  const auto before = Clock::now();
  size_t taken = 0;
  const bool ok = channel_.Write(bytes_.data() + written_, count, &taken);
  written_ += taken;
  if (!options_.show_progress) {
    const auto took = Clock::now() - before;
    if (took < kQuickWrite) chunk_ = std::min(chunk_ * 2, kLargestChunk);
    if (took > kSlowWrite) chunk_ = std::max(chunk_ / 2, ProgressChunkSize(baud_rate_));
  }
  return ok;
}

void ChunkedWriter::Pause(Microseconds length) {
  const auto until = Clock::now() + length;
  SleepUntil(until);
  paused_ += length;
}

void ChunkedWriter::SleepUntil(Clock::time_point until) {
  if (!Stopped()) SleepUnlessStopped(until);
}

void ChunkedWriter::Draw(bool always) {
  if (!options_.show_progress) return;
  const auto now = Clock::now();
  if (!always && now - last_draw_ < kRedrawInterval) return;
  last_draw_ = now;
  const Seconds elapsed = now - start_;
  const Seconds paused = paused_;
  const Seconds pause_left = pause_total_ - paused_;
  err_ << '\r'
       << FormatProgress(written_, bytes_.size(), elapsed.count(), baud_rate_, pause_left.count(),
                         paused.count())
       << std::flush;
}

}  // namespace vantrel::cli
