#include "send.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "line_rules.h"
#include "line_settings.h"
#include "port_status.h"
#include "posix/serial_port_names_posix.h"
#include "progress.h"
#include "serial_channel.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// A write without a progress line starts with a quarter of a second on the line and grows its
// chunks while the device takes them at once (a pseudo-terminal, an adapter that ignores the
// rate), up to this size; a stop signal is then answered within about a chunk's time.
constexpr size_t kLargestChunk = 1 << 20;
constexpr auto kQuickWrite = std::chrono::milliseconds(50);
constexpr auto kSlowWrite = std::chrono::milliseconds(500);
// Pauses are slept in slices, so that a stop signal ends them soon.
constexpr auto kPauseSlice = std::chrono::milliseconds(50);
// The progress line is redrawn at most this often.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

ExitStatus Report(const Failure& failure, std::ostream& err) {
  err << "vantrel: " << failure.message;
  return failure.status;
}

bool OpenTarget(SerialChannel& channel, const SendTarget& target) {
  if (!target.device.empty()) return channel.OpenDevicePath(target.device.c_str());
  const std::string name = "COM" + std::to_string(target.port);
  return channel.Open(name.c_str());
}

// One write of all the bytes, in chunks: so that the progress line can move, pauses fall
// between the bytes they follow, and a stop signal is seen between two chunks.
class Writer {
 public:
  Writer(SerialChannel& channel, std::string_view bytes, uint32_t baud_rate,
         const SendOptions& options, std::ostream& err)
      : channel_(channel),
        bytes_(bytes),
        baud_rate_(baud_rate),
        options_(options),
        err_(err),
        chunk_(ProgressChunkSize(baud_rate)),
        pause_total_(options.pacing.Total(bytes.size())) {}

  // Writes until all bytes went, a write fails (false) or a stop signal came (true, with fewer
  // bytes written).
  bool Run() {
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

  size_t written() const { return written_; }
  bool Stopped() const { return options_.stop_signal != nullptr && *options_.stop_signal != 0; }

 private:
  bool WriteChunk() {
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

  void Pause(Microseconds length) {
    const auto until = Clock::now() + length;
    SleepUntil(until);
    paused_ += length;
  }

  void SleepUntil(Clock::time_point until) {
    for (auto now = Clock::now(); now < until && !Stopped(); now = Clock::now()) {
      std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kPauseSlice));
    }
  }

  void Draw(bool always) {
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

  SerialChannel& channel_;
  std::string_view bytes_;
  uint32_t baud_rate_;
  const SendOptions& options_;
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

}  // namespace

ExitStatus CheckTarget(const SendTarget& target, std::ostream& err) {
  if (target.device.empty() && !IsPortNumber(target.port)) {
    err << "vantrel: invalid port " << target.port << ": ports are 1 to " << kPortCount << "\n";
    return ExitStatus::kInvalidPort;
  }
  if (!IsBaudRate(target.baud_rate)) {
    err << "vantrel: invalid baud rate " << target.baud_rate
        << ": rates are 1200, 2400, 4800 and 9600\n";
    return ExitStatus::kInvalidBaudRate;
  }
  return ExitStatus::kOk;
}

ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, const SendOptions& options,
                     std::ostream& err) {
  PortLabel label;
  if (target.device.empty()) {
    label = {"COM" + std::to_string(target.port),
             DeviceForPort(static_cast<unsigned>(target.port)).path};
  } else {
    label = {"", target.device};
  }

  SerialChannel channel;
  if (!OpenTarget(channel, target)) {
    const std::error_code error = channel.LastError();
    std::vector<Holder> holders;
    if (error == std::errc::device_or_resource_busy ||
        error == std::errc::resource_unavailable_try_again) {
      holders = FindBusyHolders(label.device);
    }
    return Report(OpenFailure(label, error, holders), err);
  }
  // The library looks at none of the settings' outcomes; here a refused baud rate stops the
  // send, as a device that takes no line settings is no serial port.
  if (const std::error_code refused = ApplyLineSettings(
          channel, static_cast<uint32_t>(target.baud_rate), WhenBaudRateRefused::kStop)) {
    channel.Close();
    return Report(SettingFailure(label, refused), err);
  }

  Writer writer(channel, bytes, static_cast<uint32_t>(target.baud_rate), options, err);
  const bool ok = writer.Run();
  const std::error_code write_error = channel.LastError();
  channel.Close();
  if (!ok) return Report(WriteFailure(label, write_error, writer.written(), bytes.size()), err);
  if (writer.written() < bytes.size() && writer.Stopped()) {
    err << "vantrel: interrupted: " << writer.written() << " of " << bytes.size()
        << " bytes sent\n";
    return StatusAfterSignal(*options.stop_signal);
  }
  return ExitStatus::kOk;
}

}  // namespace vantrel::cli
