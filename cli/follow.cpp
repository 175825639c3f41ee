#include "follow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "chunked_writer.h"
#include "followed_input.h"
#include "held_port.h"
#include "item_check.h"
#include "piece_splitter.h"
#include "platform.h"
#include "printable.h"
#include "send_steps.h"
#include "serial_channel.h"
#include "stop_signals.h"
#include "translation_in_place.h"

namespace vantrel::cli {
namespace {

using Clock = std::chrono::steady_clock;

// When nothing waits to be sent, or only the start of a code, which waits for its end.
constexpr Clock::time_point kNothingWaits = Clock::time_point::max();

// The followed input, cut into pieces as it comes.
class PieceSource {
 public:
  PieceSource(FollowedInput& input, bool keep_newline) : input_(input), splitter_(keep_newline) {}

  // Reads once, waiting until at the latest (or until what waits has waited kFollowPause), and
  // hands each piece that is done to take, until take returns false. Returns what the read
  // met; at kEnd the rest of the input has been handed too.
  FollowedInput::Event ReadOnce(Clock::time_point until,
                                const std::function<bool(std::string)>& take, std::ostream& err) {
    const Clock::time_point send_by =
        waiting_since_ == kNothingWaits ? kNothingWaits : waiting_since_ + kFollowPause;
    bytes_.clear();
    const FollowedInput::Event event = input_.Read(std::min(until, send_by), bytes_, err);
    bool go_on = true;
    const auto hand = [&](std::optional<std::string> piece) {
      if (piece && go_on) go_on = take(std::move(*piece));
    };
    // The old file of a replaced one has ended: its rest goes whole. A truncated file's rest
    // would be joined with what is written from its start, maybe into a code cut in two.
    if (event == FollowedInput::Event::kEnd || event == FollowedInput::Event::kReplaced) {
      hand(splitter_.TakeRest());
    }
    if (event == FollowedInput::Event::kTruncated) splitter_.DropPending();
    if (event == FollowedInput::Event::kReplaced || event == FollowedInput::Event::kTruncated) {
      waiting_since_ = kNothingWaits;
      return event;
    }
    if (event != FollowedInput::Event::kBytes && event != FollowedInput::Event::kPaused) {
      return event;
    }
    if (event == FollowedInput::Event::kBytes) {
      splitter_.Add(bytes_);
      bool cut = false;
      while (go_on) {
        std::optional<std::string> piece = splitter_.NextPiece();
        if (!piece) break;
        hand(std::move(piece));
        cut = true;
      }
      // What is left came after the last piece, in this read.
      if (!splitter_.HasPending()) {
        waiting_since_ = kNothingWaits;
      } else if (cut || waiting_since_ == kNothingWaits) {
        waiting_since_ = Clock::now();
      }
    }
    // What has waited kFollowPause goes, whether the input paused or went on without a newline.
    if (go_on && waiting_since_ != kNothingWaits && Clock::now() >= waiting_since_ + kFollowPause) {
      waiting_since_ = kNothingWaits;
      hand(splitter_.TakePaused());
    }
    return event;
  }

 private:
  FollowedInput& input_;
  PieceSplitter splitter_;
  std::string bytes_;
  // When the oldest byte that waits to be sent came, or kNothingWaits.
  Clock::time_point waiting_since_ = kNothingWaits;
};

// A status file that a program rewrites, in place or by renaming another file over it, read whole
// at each look. A content is settled when two looks a moment apart find it the same, so that a
// rewrite in place that is under way (the file truncated, half written) is not taken for a screen.
class WatchedFile {
 public:
  explicit WatchedFile(std::string path) : path_(std::move(path)), name_(Printable(path_)) {}

  enum class Look { kSettled, kChanging, kMissing, kFailed };

  // Reads the file. kSettled: it holds what the look before found (content()); kChanging: it
  // changed since, and is looked at again soon; kMissing: no file has the name (said on err
  // once); kFailed: it cannot be read or is too large to be a screen (said on err once).
  Look Read(std::ostream& err) {
    int error = 0;
    // A pipe or a device has no whole content to read (and a pipe's open would wait for a
    // writer).
    struct stat status {};
    if (stat(path_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    }
    const int fd = error != 0 ? -1 : OpenInputFile(path_, error);
    std::string now;
    if (fd != -1) {
      char buffer[16 * 1024];
      for (;;) {
        const auto count = read(fd, buffer, sizeof buffer);
        if (count > 0) now.append(buffer, static_cast<size_t>(count));
        if (count == -1 && errno == EINTR) continue;
        if (count == -1) error = errno;
        if (count <= 0 || now.size() > kLargestScreen) break;
      }
      close(fd);
    }
    const State state = error == ENOENT               ? State::kMissing
                        : error != 0                  ? State::kFailed
                        : now.size() > kLargestScreen ? State::kTooLarge
                                                      : State::kRead;
    if (state != said_) {
      if (state == State::kMissing) {
        err << "vantrel: " << name_ << ": " << std::strerror(error) << "; waiting for it\n";
      } else if (state == State::kFailed && error == EINVAL) {
        err << "vantrel: " << name_ << ": not a regular file\n";
      } else if (state == State::kFailed) {
        err << "vantrel: " << name_ << ": " << std::strerror(error) << "\n";
      } else if (state == State::kTooLarge) {
        err << "vantrel: " << name_ << ": larger than " << kLargestScreen / 1024
            << " KiB, not sent\n";
      }
      said_ = state;
    }
    if (state == State::kMissing) return Look::kMissing;
    if (state != State::kRead) return Look::kFailed;
    const bool same = looked_ && now == content_;
    content_ = std::move(now);
    looked_ = true;
    return same ? Look::kSettled : Look::kChanging;
  }

  const std::string& content() const { return content_; }

 private:
  // The largest file that is sent as a screen; a larger one is no status screen.
  static constexpr size_t kLargestScreen = 64 * 1024;
  enum class State { kRead, kMissing, kFailed, kTooLarge };

  const std::string path_;
  const std::string name_;
  std::string content_;  // what the last look read
  bool looked_ = false;
  State said_ = State::kRead;
};

// How often a watched file is read, and how soon again when it has just changed.
constexpr std::chrono::milliseconds kWatchInterval{100};
constexpr std::chrono::milliseconds kSettleInterval{20};

}  // namespace

ExitStatus RunWatch(const SendRequest& request, std::ostream& err) {
  if (!request.text.input.file.empty() || !request.text.input.words.empty()) {
    err << "vantrel: --watch sends the file it names, not TEXT or -f FILE\n";
    return ExitStatus::kUsage;
  }
  PortLabel label;
  if (const std::optional<Failure> refused = ResolveTarget(request.target, label)) {
    return Report(*refused, err);
  }
  WatchedFile file(request.follow.watch);
  if (const WatchedFile::Look look = file.Read(err);
      look == WatchedFile::Look::kFailed ||
      (look == WatchedFile::Look::kMissing && !request.follow.reconnect)) {
    return ExitStatus::kFailure;
  }

  const StopSignals stop_signals;
  WriteOptions options;
  options.stop_signal = &StopSignals::Caught();
  HeldPort port(request, label, options, err);
  const ChannelStop channel_stop(port.channel());
  size_t total = 0;
  std::optional<std::string> sent;  // the content last sent
  bool settled = false;             // whether file.content() is what two looks in a row found
  // Looks at the file until the time given, or with to_change until a new content settles.
  const auto watch = [&](Clock::time_point until, bool to_change) {
    while (!options.Stopped()) {
      const WatchedFile::Look look = file.Read(err);
      settled = look == WatchedFile::Look::kSettled;
      // An empty file is no screen: a rewrite in place that has only truncated it so far.
      if (to_change && settled && !file.content().empty() && file.content() != sent) return;
      const Clock::time_point next =
          Clock::now() + (look == WatchedFile::Look::kChanging ? kSettleInterval : kWatchInterval);
      if (next >= until) break;
      SleepUnlessStopped(next);
    }
    if (!options.Stopped()) SleepUnlessStopped(until);
  };
  // While the port is away the file is still read, so that the screen sent at its return is the
  // newest.
  port.SetWait([&](Clock::duration wait) { watch(Clock::now() + wait, false); });
  if (const std::optional<ExitStatus> failed = port.Open()) return *failed;
  for (;;) {
    if (options.Stopped()) break;
    watch(Clock::time_point::max(), true);
    if (options.Stopped()) break;
    if (!settled || file.content().empty() || file.content() == sent) continue;
    sent = file.content();
    std::string screen = *sent;
    if (request.follow.drop_newline) std::erase(screen, '\n');
    options.pacing = PacingFor(request, screen);
    if (!request.text.raw) {
      WarnAboutSilentItems(screen, err);
      screen.resize(TranslateInPlace(screen.data(), screen.size()));
    }
    total += screen.size();
    const size_t before = port.written();
    if (const std::optional<ExitStatus> failed = port.Send(screen)) return *failed;
    // A screen cut by a port that went away goes again when the port is back, unless a newer
    // one has come meanwhile.
    if (port.written() - before < screen.size()) sent.reset();
  }
  port.channel().Close();
  return ReportStop(port.written(), total, options, err);
}

ExitStatus RunFollow(const SendRequest& request, std::ostream& err) {
  if (!request.follow.watch.empty()) return RunWatch(request, err);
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
  std::optional<FollowedInput> input = FollowedInput::Open(
      request.text.input, {request.follow.from_start, request.follow.reconnect}, err);
  if (!input) return ExitStatus::kFailure;

  const StopSignals stop_signals;
  WriteOptions options;
  options.stop_signal = &StopSignals::Caught();
  HeldPort port(request, label, options, err);
  // From here on a stop signal ends whatever the channel waits for.
  const ChannelStop channel_stop(port.channel());
  size_t total = 0;  // the bytes of every piece so far
  const auto stopped = [&] { return ReportStop(port.written(), total, options, err); };

  const auto send = [&](std::string piece) -> std::optional<ExitStatus> {
    // The pauses are found in the text before it is translated; a raw piece has only the byte
    // delay.
    options.pacing = PacingFor(request, piece);
    if (!request.text.raw) {
      WarnAboutSilentItems(piece, err);
      piece.resize(TranslateInPlace(piece.data(), piece.size()));
    }
    total += piece.size();
    return port.Send(piece);
  };

  // While the port is away the input is still read: the pieces that come wait here, and unless
  // --every-piece asks for all of them, a newer piece makes those before it stale.
  PieceSource source(*input, !request.follow.drop_newline);
  std::deque<std::string> held;
  size_t stale = 0;
  std::optional<FollowedInput::Event> input_ended;  // kEnd or kFailed, met while the port was away
  port.SetWait([&](Clock::duration wait) {
    const Clock::time_point until = Clock::now() + wait;
    while (!input_ended && !options.Stopped() && Clock::now() < until) {
      const FollowedInput::Event event = source.ReadOnce(
          until,
          [&](std::string piece) {
            if (!request.follow.every_piece) {
              stale += held.size();
              held.clear();
            }
            held.push_back(std::move(piece));
            return true;
          },
          err);
      if (event == FollowedInput::Event::kEnd || event == FollowedInput::Event::kFailed) {
        input_ended = event;
      }
      if (event == FollowedInput::Event::kStopped) return;
    }
    SleepUnlessStopped(until);
  });
  // Sends what was held while the port was away; the newest piece last.
  const auto send_held = [&]() -> std::optional<ExitStatus> {
    if (stale > 0) {
      err << "vantrel: " << Describe(label) << ": " << stale
          << (stale == 1 ? " stale piece" : " stale pieces")
          << " dropped while the port was away\n";
      stale = 0;
    }
    while (!held.empty() && !options.Stopped()) {
      std::string piece = std::move(held.front());
      held.pop_front();
      if (std::optional<ExitStatus> failed = send(std::move(piece))) return failed;
    }
    return std::nullopt;
  };

  if (const std::optional<ExitStatus> failed = port.Open()) return *failed;
  if (options.Stopped()) return stopped();
  std::optional<ExitStatus> failed = send_held();
  for (;;) {
    FollowedInput::Event event = FollowedInput::Event::kPaused;
    if (input_ended) {
      event = *input_ended;
    } else if (!failed && !options.Stopped()) {
      event = source.ReadOnce(
          kNothingWaits,
          [&](std::string piece) {
            failed = send(std::move(piece));
            if (!failed) failed = send_held();
            return !failed && !options.Stopped();
          },
          err);
    }
    if (!failed && !options.Stopped() && event == FollowedInput::Event::kEnd) {
      failed = port.Close(total);
      if (!failed && !options.Stopped()) return ExitStatus::kOk;
    }
    if (!failed && event == FollowedInput::Event::kFailed) {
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
