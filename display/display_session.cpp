#include "display_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "display_module.h"
#include "screen_picture.h"
#include "terminal_view.h"
#include "virtual_port.h"

namespace vantrel::display {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(40);
constexpr auto kBellFlash = std::chrono::milliseconds(150);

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

class Symlink {
 public:
  Symlink(std::string path, std::string target)
      : path_(std::move(path)), target_(std::move(target)) {}
  ~Symlink() {
    // Only our own link goes: another run may have put its link in the same place meanwhile.
    char buffer[4096];
    const ssize_t length = readlink(path_.c_str(), buffer, sizeof buffer);
    if (length >= 0 && std::string(buffer, static_cast<size_t>(length)) == target_) {
      unlink(path_.c_str());
    }
  }
  Symlink(const Symlink&) = delete;
  Symlink& operator=(const Symlink&) = delete;

 private:
  std::string path_;
  std::string target_;
};

// Whether path is a link that a display killed before it could remove it left behind: one to a
// pseudo-terminal that is gone, or whose number the system has given to this display again
// (given to another program, it is theirs).
bool IsLinkLeftBehind(const std::string& path, const std::string& own_device) {
  char buffer[4096];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  if (length <= 0) return false;
  const std::string target(buffer, static_cast<size_t>(length));
  const std::string prefix = "/dev/pts/";
  if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0 ||
      target.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
    return false;
  }
  if (target == own_device) return true;
  struct stat status {};
  return lstat(target.c_str(), &status) != 0 && errno == ENOENT;
}

// Makes path a symlink to target; a link left behind by an earlier display is replaced.
bool MakeLink(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) == 0) return true;
  if (errno != EEXIST) return false;
  if (!IsLinkLeftBehind(path, target)) {
    errno = EEXIST;  // what the caller reports, not what the look at the link met
    return false;
  }
  return unlink(path.c_str()) == 0 && symlink(target.c_str(), path.c_str()) == 0;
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

// Feeds what the port holds now, without waiting. Returns false when reading fails; error then
// says why.
bool FeedWaitingBytes(const VirtualPort& port, DisplayModule& module, std::string& error) {
  for (;;) {
    pollfd master{port.MasterFd(), POLLIN, 0};
    const int ready = poll(&master, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return true;
    char buffer[4096];
    const ssize_t count = read(port.MasterFd(), buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) {
      error = count < 0 ? std::strerror(errno) : "end of input";
      return false;
    }
    module.Feed(std::string_view(buffer, static_cast<size_t>(count)));
  }
}

}  // namespace

int RunDisplay(const DisplayOptions& options) {
  std::string error;
  if (!options.snapshot.empty() && !CanWriteSnapshot(options.snapshot, error)) {
    std::fprintf(stderr, "vantrel display: cannot write %s: %s\n", options.snapshot.c_str(),
                 error.c_str());
    return 1;
  }
  const auto port = VirtualPort::Open(error);
  if (!port) {
    std::fprintf(stderr, "vantrel display: %s\n", error.c_str());
    return 1;
  }
  std::unique_ptr<Symlink> link;
  if (!options.link.empty()) {
    if (!MakeLink(port->SlavePath(), options.link)) {
      std::fprintf(stderr, "vantrel display: cannot link %s: %s\n", options.link.c_str(),
                   std::strerror(errno));
      return 1;
    }
    link = std::make_unique<Symlink>(options.link, port->SlavePath());
  }

  // Caught from before the device is announced, so that whoever reads it can stop us cleanly.
  sigset_t wait_mask;
  stop_signal = 0;
  snapshot_requested = 0;
  const sigset_t original_mask = CatchSignals(wait_mask);
  const bool live = isatty(STDOUT_FILENO);
  DisplayModule module(options.size, *options.command_set);
  const std::string device = port->SlavePath();
  std::printf("%s\n", DisplayTitle(module, device).c_str());
  std::printf("VANTREL_COM1=%s\n", device.c_str());
  if (link) std::printf("linked %s -> %s\n", options.link.c_str(), device.c_str());
  std::fflush(stdout);

  int status = 0;
  bool port_failed = false;
  // Writes the snapshot file and then, when not live, prints the screen: whoever reads the
  // printed screen finds the file complete.
  auto snapshot = [&] {
    if (!options.snapshot.empty() && !WriteSnapshot(module.Screen(), options.snapshot, error)) {
      std::fprintf(stderr, "vantrel display: cannot write %s: %s\n", options.snapshot.c_str(),
                   error.c_str());
      status = 1;
    }
    if (!live) {
      std::fputs(TextSnapshot(module.Screen()).c_str(), stdout);
      std::fflush(stdout);
    }
  };
  auto last_byte = Clock::now();
  auto last_draw = Clock::time_point{};
  auto flash_until = Clock::time_point{};
  int bells_seen = 0;
  bool redraw = live;
  if (live) WriteAll(STDOUT_FILENO, "\x1b[2J\x1b[?25l");

  while (!stop_signal) {
    if (snapshot_requested) {
      snapshot_requested = 0;
      if (!FeedWaitingBytes(*port, module, error)) {
        std::fprintf(stderr, "vantrel display: read: %s\n", error.c_str());
        port_failed = true;
        break;
      }
      snapshot();
      redraw = live;
    }
    const auto now = Clock::now();
    if (live && module.Screen().BellCount() != bells_seen) {
      bells_seen = module.Screen().BellCount();
      flash_until = now + kBellFlash;
      redraw = true;
    }
    if (redraw && now - last_draw >= kRedrawInterval) {
      WriteAll(STDOUT_FILENO, TerminalPicture(module, device, now < flash_until));
      last_draw = now;
      redraw = now < flash_until;  // Once more when the flash is over.
    }

    auto wake = Clock::time_point::max();
    if (options.exit_after_idle_seconds) {
      const auto idle = std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(*options.exit_after_idle_seconds));
      const auto deadline = last_byte + idle;
      if (now >= deadline) break;
      wake = deadline;
    }
    if (redraw) wake = std::min(wake, std::max(last_draw + kRedrawInterval, flash_until));
    timespec timeout{};
    timespec* timeout_pointer = nullptr;
    if (wake != Clock::time_point::max()) {
      const auto wait = std::max(wake - now, Clock::duration::zero());
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
      timeout.tv_sec = static_cast<time_t>(seconds.count());
      timeout.tv_nsec = static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count());
      timeout_pointer = &timeout;
    }

    pollfd master{port->MasterFd(), POLLIN, 0};
    const int ready = ppoll(&master, 1, timeout_pointer, &wait_mask);
    if (ready < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "vantrel display: poll: %s\n", std::strerror(errno));
      break;
    }
    if (ready == 0) continue;
    const uint64_t bytes_before = module.BytesReceived();
    if (!FeedWaitingBytes(*port, module, error)) {
      std::fprintf(stderr, "vantrel display: read: %s\n", error.c_str());
      port_failed = true;
      break;
    }
    if (module.BytesReceived() != bytes_before) {
      port->KeepRaw();
      last_byte = Clock::now();
      redraw = live;
    }
  }

  // Whatever came before the end is shown, also when the idle time ran out while bytes waited.
  if (!port_failed && !FeedWaitingBytes(*port, module, error)) {
    std::fprintf(stderr, "vantrel display: read: %s\n", error.c_str());
  }
  sigprocmask(SIG_SETMASK, &original_mask, nullptr);
  if (live) WriteAll(STDOUT_FILENO, TerminalPicture(module, device, false) + "\x1b[?25h");
  snapshot();
  return status;
}

}  // namespace vantrel::display
