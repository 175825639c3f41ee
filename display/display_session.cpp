#include "display_session.h"

#include <poll.h>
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

#include "device_link.h"
#include "display_module.h"
#include "line_rules.h"
#include "screen_picture.h"
#include "serial_line.h"
#include "terminal_view.h"
#include "virtual_port.h"

namespace vantrel::display {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(40);
constexpr auto kBellFlash = std::chrono::milliseconds(150);
// The shortest wait for the line's next byte: a fast line is taken a few bytes at a time.
constexpr auto kLineBatch = std::chrono::milliseconds(5);
constexpr const char* kClearTerminalAndHideCursor = "\x1b[2J\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";

volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t snapshot_requested = 0;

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
  return original;
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<size_t>(written);
  }
}

timespec ToTimespec(Clock::duration wait) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
  return {static_cast<time_t>(seconds.count()),
          static_cast<long>(
              std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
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

  void Start() const { WriteAll(STDOUT_FILENO, kClearTerminalAndHideCursor); }
  void Changed() { due_ = true; }

  void DrawWhenDue(Clock::time_point now) {
    const int bells = module_.Screen().BellCount();
    if (bells != bells_seen_) {
      bells_seen_ = bells;
      flash_until_ = now + kBellFlash;
      due_ = true;
    }
    if (!due_ || now - last_draw_ < kRedrawInterval) return;
    WriteAll(STDOUT_FILENO, TerminalPicture(module_, line_.StatusText(), device_,
                                            now < flash_until_, TerminalWidth()));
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
    WriteAll(STDOUT_FILENO,
             TerminalPicture(module_, line_.StatusText(), device_, false, TerminalWidth()) +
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
  Session(const DisplayOptions& options, VirtualPort& port)
      : options_(options),
        port_(port),
        device_(port.SlavePath()),
        module_(options.size, *options.command_set),
        line_(options.module_rate, options.paced) {
    line_.NoteSettings(port.SenderSettings());
    if (isatty(STDOUT_FILENO)) live_.emplace(module_, line_, device_);
  }

  // Prints the lines that tell senders the device.
  void Announce() const {
    std::printf("%s\n", DisplayTitle(module_, device_).c_str());
    std::printf("%s=%s\n", PortVariable(1).c_str(), device_.c_str());
    if (!options_.link.empty()) {
      std::printf("linked %s -> %s\n", options_.link.c_str(), device_.c_str());
    }
    std::fflush(stdout);
  }

  // Feeds the module what arrives, drawing it when live and writing snapshots on request,
  // until a stop signal, the idle time or a failure of the port.
  void Serve(const sigset_t& wait_mask) {
    last_byte_ = Clock::now();
    if (live_) live_->Start();
    while (!stop_signal) {
      if (snapshot_requested && !SnapshotOnRequest()) return;
      FeedReceivedBytes();
      const auto now = Clock::now();
      if (live_) live_->DrawWhenDue(now);
      const auto idle_deadline = IdleDeadline();
      if (idle_deadline && now >= *idle_deadline) return;
      const Wait wait = WaitForPort(WakeTime(idle_deadline), now, wait_mask);
      if (wait == Wait::kFailed || (wait == Wait::kBytes && !FeedArrivedBytes())) return;
    }
  }

  // Whatever the sender wrote before the end is shown, also what the line had yet to carry and
  // what waited when the idle time ran out.
  void FeedLastBytes() {
    if (!port_failed_) ReadWaitingBytes();
    module_.Feed(line_.ReceiveAll());
    port_.HoldSender(false);
  }

  // Draws the last picture and writes the last snapshot. Returns the exit status of the run.
  int Finish() {
    if (live_) live_->End();
    Snapshot();
    return status_;
  }

 private:
  enum class Wait { kBytes, kNothing, kFailed };

  // SIGUSR1: the snapshot shows every byte that came before it.
  bool SnapshotOnRequest() {
    snapshot_requested = 0;
    if (!ReadWaitingBytes()) return false;
    FeedReceivedBytes();
    Snapshot();
    if (live_) live_->Changed();
    return true;
  }

  // Writes the snapshot file and then, when not live, prints the screen: whoever reads the
  // printed screen finds the file complete.
  void Snapshot() {
    std::string error;
    if (!options_.snapshot.empty() && !WriteSnapshot(module_.Screen(), options_.snapshot, error)) {
      ReportCannotWrite(options_.snapshot, error);
      status_ = 1;
    }
    if (!live_) {
      std::fputs((TextSnapshot(module_.Screen()) + line_.StatusText() + "\n").c_str(), stdout);
      std::fflush(stdout);
    }
  }

  // None while the line has bytes to carry.
  std::optional<Clock::time_point> IdleDeadline() const {
    if (!options_.exit_after_idle_seconds || line_.Holding()) return std::nullopt;
    return last_byte_ + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(*options_.exit_after_idle_seconds));
  }

  // When to look again if no byte comes: at the idle deadline, when the line has carried its
  // next byte (a few milliseconds on, so that fast lines are taken in batches) or for a draw
  // that is due.
  Clock::time_point WakeTime(std::optional<Clock::time_point> idle_deadline) const {
    auto wake = idle_deadline.value_or(Clock::time_point::max());
    if (line_.Holding())
      wake = std::min(wake, std::max(line_.NextArrival(), Clock::now() + kLineBatch));
    return live_ ? std::min(wake, live_->NextDraw()) : wake;
  }

  // Waits for bytes until wake (no longer bounded when it is the clock's end) or a signal.
  Wait WaitForPort(Clock::time_point wake, Clock::time_point now, const sigset_t& wait_mask) {
    const bool bounded = wake != Clock::time_point::max();
    const timespec timeout =
        bounded ? ToTimespec(std::max(wake - now, Clock::duration::zero())) : timespec{};
    pollfd master{port_.MasterFd(), POLLIN, 0};
    const int ready = ppoll(&master, 1, bounded ? &timeout : nullptr, &wait_mask);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "vantrel display: poll: %s\n", std::strerror(errno));
      return Wait::kFailed;
    }
    return ready > 0 ? Wait::kBytes : Wait::kNothing;
  }

  bool FeedArrivedBytes() {
    if (!ReadWaitingBytes()) return false;
    FeedReceivedBytes();
    return true;
  }

  // Feeds the module what the line has carried by now, and holds the sender back while the line
  // has more to carry.
  void FeedReceivedBytes() {
    const std::string received = line_.Receive(Clock::now());
    if (options_.paced) port_.HoldSender(line_.Holding());
    if (received.empty()) return;
    module_.Feed(received);
    last_byte_ = Clock::now();
    if (live_) live_->Changed();
  }

  // Puts what the port holds now on the line, without waiting. Returns false when reading fails,
  // which ends the run.
  bool ReadWaitingBytes() {
    for (;;) {
      pollfd master{port_.MasterFd(), POLLIN, 0};
      const int ready = poll(&master, 1, 0);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return true;
      char buffer[4096];
      const ssize_t count = read(port_.MasterFd(), buffer, sizeof buffer);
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
    }
  }

  const DisplayOptions& options_;
  VirtualPort& port_;
  const std::string device_;
  DisplayModule module_;
  SerialLine line_;
  std::optional<LivePicture> live_;  // When the output is a terminal.
  int status_ = 0;
  bool port_failed_ = false;
  Clock::time_point last_byte_{};
};

}  // namespace

int RunDisplay(const DisplayOptions& options) {
  if (!SnapshotCanBeWritten(options.snapshot)) return 1;
  const auto port = OpenPort();
  if (!port) return 1;
  std::unique_ptr<DeviceLink> link;
  if (!options.link.empty()) {
    link = LinkDevice(options.link, port->SlavePath());
    if (!link) return 1;
  }

  // Caught from before the device is announced, so that whoever reads it can stop us cleanly.
  sigset_t wait_mask;
  const sigset_t original_mask = CatchSignals(wait_mask);
  Session session(options, *port);
  session.Announce();
  session.Serve(wait_mask);
  session.FeedLastBytes();
  sigprocmask(SIG_SETMASK, &original_mask, nullptr);
  return session.Finish();
}

}  // namespace vantrel::display
