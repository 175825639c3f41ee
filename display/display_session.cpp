#include "display_session.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "device_link.h"
#include "display_module.h"
#include "display_trace.h"
#include "line_rules.h"
#include "posix/standard_descriptors.h"
#include "screen_picture.h"
#include "serial_line.h"
#include "terminal_view.h"
#include "trace_file.h"
#include "virtual_port.h"
#include "web_view.h"

namespace vantrel::display {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(40);
constexpr auto kBellFlash = std::chrono::milliseconds(150);
// The shortest wait for the line's next byte: a fast line is taken a few bytes at a time.
constexpr auto kLineBatch = std::chrono::milliseconds(5);
// A paced display reads from the port only what the line carries in this time ahead. The rest
// stays in the pseudo-terminal, which takes no more once full: the display's memory stays bounded
// whatever the sender does with flow control, and the bytes reach the module at the line's pace.
constexpr auto kReadAhead = std::chrono::milliseconds(50);
// A sender whose bytes the line has still to carry for longer than this is held: its writes wait,
// as they would for a full driver queue...
constexpr auto kHandOver = std::chrono::milliseconds(20);
// ...but for no longer than this at a stretch, and then let go for kLetGo, so that a write waiting
// behind what another write left on the line ends within its bound (a sender gives the shortest
// write at least a second).
constexpr auto kLongestHold = std::chrono::milliseconds(400);
constexpr auto kLetGo = std::chrono::milliseconds(200);
// The most one pass reads, so that a flood of bytes keeps no signal waiting: the module takes
// a few microseconds a byte.
constexpr size_t kLargestPass = 4096;
// At the end: the most read from the port (more than it holds while the sender is held), and how
// long the module is given after a stop signal to take what the line had yet to carry.
constexpr size_t kLargestLastRead = 64 * 1024;
constexpr auto kLastFeedTime = std::chrono::milliseconds(200);
// After a stop signal, how long the last output may wait for a reader that does not read.
constexpr auto kLastOutputWait = std::chrono::milliseconds(250);
constexpr const char* kClearTerminalAndHideCursor = "\x1b[2J\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t snapshot_requested = 0;
// The signal mask of the waits, with the stop signals let through; set by CatchSignals.
sigset_t output_wait_mask;

void OnSignal(int signal_number) {
  if (signal_number == SIGUSR1) {
    snapshot_requested = 1;
  } else {
    stop_signal = signal_number;
  }
}

// The signals are blocked except while waiting in ppoll, so that one arriving between two
// checks still ends the wait.
// Returns the signal mask to restore at the end.
sigset_t CatchSignals(sigset_t& wait_mask) {
  constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1};
  stop_signal = 0;
  snapshot_requested = 0;
  sigset_t blocked;
  sigemptyset(&blocked);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kCaught) {
    sigaddset(&blocked, signal_number);
    sigaction(signal_number, &action, nullptr);
  }
  sigset_t original;
  sigprocmask(SIG_BLOCK, &blocked, &original);
  wait_mask = original;
  for (const int signal_number : kCaught) sigdelset(&wait_mask, signal_number);
  output_wait_mask = wait_mask;
  return original;
}

timespec ToTimespec(Clock::duration wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  return {static_cast<time_t>(seconds.count()),
          static_cast<long>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
}

// Writes text to standard output, a pipe's worth at a time when there is room for it, with the
// stop signals let through meanwhile. A reader that does not read holds the run no longer than
// a stop signal: after one the output waits kLastOutputWait at most, and the rest is dropped, as
// it is when the reader has gone (SIGPIPE is ignored).
void WriteOutput(std::string_view text) {
  std::optional<Clock::time_point> give_up;
  size_t done = 0;
  while (done < text.size()) {
    if (stop_signal && !give_up) give_up = Clock::now() + kLastOutputWait;
    const auto now = Clock::now();
    if (give_up && now >= *give_up) return;
    const timespec timeout = give_up ? ToTimespec(*give_up - now) : timespec{};
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    const int ready = ppoll(&output, 1, give_up ? &timeout : nullptr, &output_wait_mask);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (output.revents & POLLOUT) == 0) return;
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, &output_wait_mask, &blocked);
    const ssize_t written =
        write(STDOUT_FILENO, text.data() + done, std::min<size_t>(text.size() - done, PIPE_BUF));
    const int write_error = errno;
    pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
    if (written < 0 && (write_error == EINTR || write_error == EAGAIN)) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

// The terminal's width in characters, 80 when it does not say.
int TerminalWidth() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void ReportCannotWrite(const std::string& path, const std::string& error) {
  std::fprintf(stderr, "vantrel display: cannot write %s: %s\n", path.c_str(), error.c_str());
}

// The steps before the module starts, each reporting its own failure on stderr.

// Checked at the start rather than found out at the end, so that no run is lost for it.
bool SnapshotCanBeWritten(const std::string& snapshot) {
  std::string error;
  if (snapshot.empty() || CanWriteSnapshot(snapshot, error)) return true;
  ReportCannotWrite(snapshot, error);
  return false;
}

std::unique_ptr<VirtualPort> OpenPort() {
  std::string error;
  auto port = VirtualPort::Open(error);
  if (!port) std::fprintf(stderr, "vantrel display: %s\n", error.c_str());
  return port;
}

std::unique_ptr<DeviceLink> LinkDevice(const std::string& path, const std::string& device) {
  std::string error;
  auto link = DeviceLink::Make(path, device, error);
  if (!link) {
    std::fprintf(stderr, "vantrel display: cannot link %s: %s\n", path.c_str(), error.c_str());
  }
  return link;
}

// The live picture on the terminal: drawn again after a change, no more often than every
// kRedrawInterval, with the glass flashed for a new bell.
class LivePicture {
 public:
  LivePicture(const DisplayModule& module, const SerialLine& line, const std::string& device)
      : module_(module), line_(line), device_(device) {}

  void Start() const { WriteOutput(kClearTerminalAndHideCursor); }
  void Changed() { due_ = true; }

  void DrawWhenDue(Clock::time_point now) {
    const int bells = module_.Screen().BellCount();
    if (bells != bells_seen_) {
      bells_seen_ = bells;
      flash_until_ = now + kBellFlash;
      due_ = true;
    }
    if (!due_ || now - last_draw_ < kRedrawInterval) return;
    WriteOutput(
        TerminalPicture(module_, line_.StatusText(), device_, now < flash_until_, TerminalWidth()));
    last_draw_ = now;
    due_ = now < flash_until_;  // Once more when the flash is over.
  }

  // When a draw that is due can be made, with the flash over; the clock's end when none is due.
  Clock::time_point NextDraw() const {
    if (!due_) return Clock::time_point::max();
    return std::max(last_draw_ + kRedrawInterval, flash_until_);
  }

  // The last picture, and the terminal's cursor back.
  void End() const {
    WriteOutput(TerminalPicture(module_, line_.StatusText(), device_, false, TerminalWidth()) +
                kShowCursor);
  }

 private:
  const DisplayModule& module_;
  const SerialLine& line_;
  const std::string& device_;
  bool due_ = true;
  int bells_seen_ = 0;
  Clock::time_point last_draw_{};
  Clock::time_point flash_until_{};
};

// The module on its port, from the announcement of the device to the last snapshot.
class Session {
 public:
  Session(const DisplayOptions& options, VirtualPort& port, std::unique_ptr<DisplayTrace> trace,
          WebView* web)
      : options_(options),
        port_(port),
        device_(port.SlavePath()),
        module_(options.size, *options.command_set, options.rom),
        line_(options.module_rate, options.paced),
        trace_(std::move(trace)),
        web_(web) {
    line_.NoteSettings(port.SenderSettings());
    if (isatty(STDOUT_FILENO)) live_.emplace(module_, line_, device_);
  }

  // Prints the lines that tell senders the device.
  void Announce() const {
    std::string text =
        DisplayTitle(module_, device_) + "\n" + PortVariable(1) + "=" + device_ + "\n";
    if (!options_.link.empty()) text += "linked " + options_.link + " -> " + device_ + "\n";
    if (web_) text += "web view " + web_->Url() + "\n";
    WriteOutput(text);
  }

  // Feeds the module what arrives, drawing it when live and writing snapshots on request,
  // until a stop signal, the idle time or a failure of the port.
  void Serve(const sigset_t& wait_mask) {
    last_byte_ = Clock::now();
    if (live_) live_->Start();
    while (!stop_signal) {
      if (snapshot_requested && !SnapshotOnRequest()) return;
      if (!ReadWaitingBytes()) return;
      FeedReceivedBytes();
      const auto now = Clock::now();
      HoldSenderToTheLine(now);
      if (live_) live_->DrawWhenDue(now);
      PublishWhenDue(now);
      const auto idle_deadline = IdleDeadline();
      if (idle_deadline && now >= *idle_deadline) return;
      if (WaitForPort(WakeTime(idle_deadline), now, wait_mask) == Wait::kFailed) return;
    }
  }

  // Whatever the sender wrote before the end is shown, also what the line had yet to carry and
  // what waited when the idle time ran out.
  // After a stop signal the module takes them for kLastFeedTime at most; what is left then is
  // counted on stderr.
  void FeedLastBytes() {
    if (options_.paced) port_.HoldSender(true);
    if (!port_failed_) ReadWaitingBytes(kLargestLastRead);
    const std::string last = line_.ReceiveAll();
    const auto give_up = Clock::now() + kLastFeedTime;
    size_t fed = 0;
    while (fed < last.size() && (!stop_signal || Clock::now() < give_up)) {
      const size_t count = std::min<size_t>(last.size() - fed, 1024);
      Feed(std::string_view(last).substr(fed, count));
      fed += count;
    }
    if (fed < last.size()) {
      std::fprintf(stderr, "vantrel display: stopped with %zu bytes not shown\n",
                   last.size() - fed);
    }
    port_.HoldSender(false);
  }

  // Draws the last picture and writes the last snapshot. Returns the exit status of the run.
  int Finish() {
    if (live_) live_->End();
    if (web_) web_->Publish(WebStateNow());
    Snapshot();
    return status_;
  }

 private:
  enum class Wait { kReady, kFailed };

  // SIGUSR1: the snapshot shows every byte that came over the line before it.
  bool SnapshotOnRequest() {
    snapshot_requested = 0;
    if (!ReadWaitingBytes()) return false;
    FeedReceivedBytes();
    Snapshot();
    if (live_) live_->Changed();
    web_due_ = true;
    return true;
  }

  // What the web page shows now.
  WebState WebStateNow() const {
    return {.title = DisplayTitle(module_, device_),
            .png = PngPicture(module_.Screen()),
            .text = TextSnapshot(module_.Screen()),
            .status = StatusLines(module_, line_.StatusText())};
  }

  // Hands the web view the screen after a change, no more often than the live picture is drawn.
  void PublishWhenDue(Clock::time_point now) {
    if (!web_ || !web_due_ || now - last_publish_ < kRedrawInterval) return;
    web_->Publish(WebStateNow());
    last_publish_ = now;
    web_due_ = false;
  }

  // Writes the snapshot file and then, when not live, prints the screen: whoever reads the
  // printed screen finds the file complete.
  void Snapshot() {
    std::string error;
    if (!options_.snapshot.empty() && !WriteSnapshot(module_.Screen(), options_.snapshot, error)) {
      ReportCannotWrite(options_.snapshot, error);
      status_ = 1;
    }
    if (!live_) WriteOutput(TextSnapshot(module_.Screen()) + line_.StatusText() + "\n");
  }

  // The bytes the sender has written that the module has yet to receive: those on the line and
  // those the port holds.
  size_t PendingBytes() const { return line_.QueuedBytes() + port_.WaitingBytes(); }

  // None while bytes wait to be received: the idle time counts from the end of the playout.
  std::optional<Clock::time_point> IdleDeadline() const {
    if (!options_.exit_after_idle_seconds || PendingBytes() > 0) return std::nullopt;
    return last_byte_ + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(*options_.exit_after_idle_seconds));
  }

  // How many bytes the line carries in time at the sender's settings, at least one.
  size_t BytesIn(Clock::duration time) const {
    const LineSettings sender = line_.SenderSettings().value_or(LineSettings{});
    const double seconds = std::chrono::duration<double>(time).count();
    return std::max<size_t>(1,
                            static_cast<size_t>(seconds * sender.rate / BitsPerCharacter(sender)));
  }

  // How many bytes to read now: up to kReadAhead of the line when paced, a pass's worth when
  // not.
  size_t ReadRoom() const {
    if (!options_.paced) return kLargestPass;
    const size_t ahead = BytesIn(kReadAhead);
    return ahead > line_.QueuedBytes() ? ahead - line_.QueuedBytes() : 0;
  }

  // Holds a paced sender while the line has more than kHandOver of its bytes to carry, in
  // stretches of kLongestHold with kLetGo between them.
  void HoldSenderToTheLine(Clock::time_point now) {
    if (!options_.paced) return;
    if (PendingBytes() <= BytesIn(kHandOver)) {
      hold_since_.reset();
      let_go_until_.reset();
      port_.HoldSender(false);
      return;
    }
    if (let_go_until_ && now < *let_go_until_) return;
    let_go_until_.reset();
    if (!hold_since_) hold_since_ = now;
    if (now - *hold_since_ >= kLongestHold) {
      hold_since_.reset();
      let_go_until_ = now + kLetGo;
      port_.HoldSender(false);
      return;
    }
    port_.HoldSender(true);
  }

  // When to look again if no byte comes: at the idle deadline, when the line has carried its
  // next byte (a few milliseconds on, so that fast lines are taken in batches), when a hold's
  // stretch ends or for a draw that is due.
  Clock::time_point WakeTime(std::optional<Clock::time_point> idle_deadline) const {
    auto wake = idle_deadline.value_or(Clock::time_point::max());
    if (line_.Holding())
      wake = std::min(wake, std::max(line_.NextArrival(), Clock::now() + kLineBatch));
    if (hold_since_) wake = std::min(wake, *hold_since_ + kLongestHold);
    if (let_go_until_) wake = std::min(wake, *let_go_until_);
    if (web_ && web_due_) wake = std::min(wake, last_publish_ + kRedrawInterval);
    return live_ ? std::min(wake, live_->NextDraw()) : wake;
  }

  // Waits until wake (no longer bounded when it is the clock's end) or a signal, and for bytes
  // from the port while the line has room for them.
  Wait WaitForPort(Clock::time_point wake, Clock::time_point now, const sigset_t& wait_mask) {
    // A signal taken while the output was written is not waited for again.
    if (stop_signal || snapshot_requested) return Wait::kReady;
    const bool bounded = wake != Clock::time_point::max();
    const timespec timeout =
        bounded ? ToTimespec(std::max(wake - now, Clock::duration::zero())) : timespec{};
    pollfd master{port_.MasterFd(), static_cast<short>(ReadRoom() > 0 ? POLLIN : 0), 0};
    const int ready = ppoll(&master, 1, bounded ? &timeout : nullptr, &wait_mask);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "vantrel display: poll: %s\n", std::strerror(errno));
      return Wait::kFailed;
    }
    return Wait::kReady;
  }

  // Feeds the module what the line has carried by now.
  void FeedReceivedBytes() {
    const std::string received = line_.Receive(Clock::now());
    if (received.empty()) return;
    Feed(received);
    last_byte_ = Clock::now();
    if (live_) live_->Changed();
    web_due_ = true;
  }

  void Feed(std::string_view bytes) {
    if (trace_) {
      trace_->Feed(module_, bytes);
    } else {
      module_.Feed(bytes);
    }
  }

  // Puts what the port holds on the line, up to ReadRoom (or limit) bytes, without waiting.
  // Returns false when reading fails, which ends the run.
  bool ReadWaitingBytes(std::optional<size_t> limit = std::nullopt) {
    size_t room = limit.value_or(ReadRoom());
    while (room > 0) {
      pollfd master{port_.MasterFd(), POLLIN, 0};
      const int ready = poll(&master, 1, 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return true;
      char buffer[4096];
      const ssize_t count = read(port_.MasterFd(), buffer, std::min(sizeof buffer, room));
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) {
        std::fprintf(stderr, "vantrel display: read: %s\n",
                     count < 0 ? std::strerror(errno) : "end of input");
        port_failed_ = true;
        return false;
      }
      port_.KeepRaw();
      line_.Send(std::string_view(buffer, static_cast<size_t>(count)), port_.SenderSettings(),
                 Clock::now());
      room -= static_cast<size_t>(count);
    }
    return true;
  }

  const DisplayOptions& options_;
  VirtualPort& port_;
  const std::string device_;
  DisplayModule module_;
  SerialLine line_;
  std::optional<LivePicture> live_;            // When the output is a terminal.
  const std::unique_ptr<DisplayTrace> trace_;  // with --trace
  WebView* const web_;                         // with --web
  bool web_due_ = true;                        // The web page has yet to see a change.
  Clock::time_point last_publish_{};
  int status_ = 0;
  bool port_failed_ = false;
  Clock::time_point last_byte_{};
  std::optional<Clock::time_point> hold_since_;    // The start of the hold's stretch.
  std::optional<Clock::time_point> let_go_until_;  // The end of the pause between stretches.
};

}  // namespace

int RunDisplay(const DisplayOptions& options) {
  // A closed standard descriptor would otherwise be the port's, and the display's output would go
  // to the sender.
  GuardStandardDescriptors();
  if (!SnapshotCanBeWritten(options.snapshot)) return 1;
  std::unique_ptr<DisplayTrace> trace;
  if (!options.trace.empty()) {
    std::error_code error;
    std::unique_ptr<TraceFile> file = TraceFile::Open(options.trace, error);
    if (!file) {
      std::fprintf(stderr, "vantrel display: cannot open trace file %s: %s\n",
                   options.trace.c_str(), error.message().c_str());
      return 1;
    }
    trace = std::make_unique<DisplayTrace>(std::move(file));
  }
  const auto port = OpenPort();
  if (!port) return 1;
  if (std::string error; !port->SetAccess(options.device_group, options.device_mode, error)) {
    std::fprintf(stderr, "vantrel display: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<DeviceLink> link;
  if (!options.link.empty()) {
    link = LinkDevice(options.link, port->SlavePath());
    if (!link) return 1;
  }

  // Caught from before the device is announced, so that whoever reads it can stop us cleanly.
  sigset_t wait_mask;
  const sigset_t original_mask = CatchSignals(wait_mask);
  // Started with the signals blocked, so that its threads never take them.
  std::unique_ptr<WebView> web;
  if (options.web) {
    std::string error;
    web = WebView::Start(*options.web, error);
    if (!web) {
      std::fprintf(stderr, "vantrel display: web view: %s\n", error.c_str());
      sigprocmask(SIG_SETMASK, &original_mask, nullptr);
      return 1;
    }
  }
  if (trace) trace->Note("device " + port->SlavePath());
  Session session(options, *port, std::move(trace), web.get());
  session.Announce();
  session.Serve(wait_mask);
  session.FeedLastBytes();
  sigprocmask(SIG_SETMASK, &original_mask, nullptr);
  return session.Finish();
}

}  // namespace vantrel::display
