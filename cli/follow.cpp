#include "follow.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "chunked_writer.h"
#include "followed_input.h"
#include "item_check.h"
#include "network/network_address.h"
#include "piece_splitter.h"
#include "send_steps.h"
#include "serial_channel.h"
#include "stop_signals.h"
#include "translation_in_place.h"

namespace vantrel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Whether a port that failed so may come back: its device gone or not there (yet), its server
// unreachable, busy with another client, or frozen (a write that timed out, a server that
// accepts the connection but does not answer).
bool MayComeBack(ExitStatus status, std::error_code error) {
  return status == ExitStatus::kNoSuchDevice || status == ExitStatus::kDeviceGone ||
         status == ExitStatus::kNoConnection || status == ExitStatus::kBusy ||
         status == ExitStatus::kWriteTimedOut ||
         (error.category() == NetworkCategory() &&
          error.value() == static_cast<int>(NetworkError::kNoReply));
}

// The port of a followed send: opened when the run starts, and with --reconnect opened again
// whenever it has gone.
class HeldPort {
 public:
  HeldPort(const SendRequest& request, PortLabel label, const WriteOptions& options,
           std::ostream& err)
      : request_(request), label_(std::move(label)), options_(options), err_(err) {}

  // Opens the port; with --reconnect a port that may come back is waited for, with a message
  // when the wait starts (unless announced already) and when it ends. Nothing once open or at a
  // stop signal; otherwise the failure, reported.
  std::optional<ExitStatus> Open(bool announced = false) {
    auto wait = kFirstReopenWait;
    for (;;) {
      const std::optional<Failure> failure =
          OpenWithSettings(channel_, label_, static_cast<uint32_t>(request_.target.baud_rate));
      if (!failure) {
        if (announced) err_ << "vantrel: " << Describe(label_) << ": open again\n";
        return std::nullopt;
      }
      if (options_.Stopped()) return std::nullopt;
      if (!request_.follow.reconnect || !MayComeBack(failure->status, channel_.LastError())) {
        return Report(*failure, err_);
      }
      if (!announced) {
        Report(*failure, err_);
        err_ << "vantrel: " << Describe(label_) << ": waiting for it to come back\n";
        announced = true;
      }
      SleepUnlessStopped(Clock::now() + wait);
      if (options_.Stopped()) return std::nullopt;
      wait = std::min(wait * 2, kLongestReopenWait);
    }
  }

  // Sends one piece. Nothing once the device has taken it all, or at a stop signal; otherwise
  // the status the run ends with, reported. With --reconnect a port that went away is reported
  // with what it took of the piece (the rest of the piece is not sent), waited for and opened
  // again, and the run goes on with the next piece.
  std::optional<ExitStatus> Send(std::string_view bytes) {
    ChunkedWriter writer(channel_, bytes, static_cast<uint32_t>(request_.target.baud_rate),
                         options_, err_);
    const bool ok = writer.Run();
    written_ += writer.written();
    if (ok || options_.Stopped()) return std::nullopt;
    const std::error_code error = channel_.LastError();
    const Failure failure = WriteFailure(label_, error, writer.written(), bytes.size());
    channel_.Close();
    if (!request_.follow.reconnect || !MayComeBack(failure.status, error)) {
      return Report(failure, err_);
    }
    Report(failure, err_);
    err_ << "vantrel: " << Describe(label_)
         << ": the rest of that piece is not sent; waiting for it to come back\n";
    return Open(true);
  }

  // Closes the port; the close waits until the device has taken what was written.
  std::optional<ExitStatus> Close(size_t total) {
    if (channel_.Close() || options_.Stopped()) return std::nullopt;
    return Report(WriteFailure(label_, channel_.LastError(), written_, total), err_);
  }

  SerialChannel& channel() { return channel_; }
  size_t written() const { return written_; }

 private:
  const SendRequest& request_;
  const PortLabel label_;
  const WriteOptions& options_;
  std::ostream& err_;
  SerialChannel channel_;
  size_t written_ = 0;
};

}  // namespace

ExitStatus RunFollow(const SendRequest& request, std::ostream& err) {
  if (!request.text.input.file.empty()
          ? !request.text.input.words.empty()
          : request.text.input.words != std::vector<std::string>{"-"}) {
    err << "vantrel: --follow reads standard input (-) or a file (-f FILE), not TEXT\n";
    return ExitStatus::kUsage;
  }
  PortLabel label;
  if (const std::optional<Failure> refused = ResolveTarget(request.target, label)) {
    return Report(*refused, err);
  }
  std::optional<FollowedInput> input = FollowedInput::Open(request.text.input, err);
  if (!input) return ExitStatus::kFailure;

  const StopSignals stop_signals;
  WriteOptions options;
  options.stop_signal = &StopSignals::Caught();
  HeldPort port(request, label, options, err);
  // From here on a stop signal ends whatever the channel waits for.
  const ChannelStop channel_stop(port.channel());
  size_t total = 0;  // the bytes of every piece so far
  const auto stopped = [&] { return ReportStop(port.written(), total, options, err); };
  if (const std::optional<ExitStatus> failed = port.Open()) return *failed;
  if (options.Stopped()) return stopped();

  PieceSplitter splitter(!request.follow.drop_newline);
  const auto send = [&](std::optional<std::string> piece) -> std::optional<ExitStatus> {
    if (!piece) return std::nullopt;
    // The pauses are found in the text before it is translated; a raw piece has only the byte
    // delay.
    options.pacing = PacingFor(request, *piece);
    if (!request.text.raw) {
      WarnAboutSilentItems(*piece, err);
      piece->resize(TranslateInPlace(piece->data(), piece->size()));
    }
    total += piece->size();
    return port.Send(*piece);
  };
  // When the oldest byte that waits to be sent came: what waits goes once it has waited
  // kFollowPause, whether the input pauses or goes on without a newline. Nothing while nothing
  // waits, or only the start of a code, which waits for its end (kNothingWaits).
  constexpr Clock::time_point kNothingWaits = Clock::time_point::max();
  Clock::time_point waiting_since = kNothingWaits;
  std::string bytes;
  for (;;) {
    const Clock::time_point send_by =
        waiting_since == kNothingWaits ? kNothingWaits : waiting_since + kFollowPause;
    bytes.clear();
    const FollowedInput::Event event = input->Read(send_by, bytes, err);
    std::optional<ExitStatus> failed;
    switch (event) {
      case FollowedInput::Event::kBytes: {
        splitter.Add(bytes);
        bool sent = false;
        while (!failed && !options.Stopped()) {
          std::optional<std::string> piece = splitter.NextPiece();
          if (!piece) break;
          failed = send(std::move(piece));
          sent = true;
        }
        // What is left came after the last piece sent, in this read.
        if (!splitter.HasPending()) {
          waiting_since = kNothingWaits;
        } else if (sent || waiting_since == kNothingWaits) {
          waiting_since = Clock::now();
        }
        if (!failed && waiting_since != kNothingWaits &&
            Clock::now() >= waiting_since + kFollowPause) {
          failed = send(splitter.TakePaused());
          waiting_since = kNothingWaits;
        }
        break;
      }
      case FollowedInput::Event::kPaused:
        failed = send(splitter.TakePaused());
        waiting_since = kNothingWaits;
        break;
      case FollowedInput::Event::kEnd:
        failed = send(splitter.TakeRest());
        if (!failed && !options.Stopped()) failed = port.Close(total);
        if (!failed && !options.Stopped()) return ExitStatus::kOk;
        break;
      case FollowedInput::Event::kStopped:
        break;
      case FollowedInput::Event::kFailed:
        port.Close(total);
        return ExitStatus::kFailure;
    }
    if (options.Stopped()) {
      port.channel().Close();
      return stopped();
    }
    if (failed) return *failed;
  }
}

}  // namespace vantrel::cli
