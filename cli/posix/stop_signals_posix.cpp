#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>

#include "stop_request.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");

// An eventfd that the handler signals and nobody empties: readable from the first stop on, so
// that every pause after it ends at once. -1 outside the life of a StopSignals, or when the
// system had none to give; a pause then ends at the signal's EINTR.
std::atomic<int> stop_wake{-1};

void SignalWake() noexcept {
  if (const int wake = stop_wake.load(); wake != -1) {
    const uint64_t one = 1;
    static_cast<void>(write(wake, &one, sizeof one));
  }
}

void OnStopSignal(int signal_number) {
  const int saved = errno;
  RecordStop(signal_number, SignalWake);
  errno = saved;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction earlier[std::size(kStopSignals)];

}  // namespace

StopSignals::StopSignals() {
  ForgetStop();
  stop_wake.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in a system call of the thread that takes the signal ends early.
  action.sa_flags = 0;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &action, &earlier[i]);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &earlier[i], nullptr);
  }
  const int wake = stop_wake.exchange(-1);
  AwaitStopHandlers();
  if (wake != -1) close(wake);
}

void SleepUnlessStopped(std::chrono::steady_clock::time_point until) {
  while (StopSignals::Caught() == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                        static_cast<long>(left.count() % 1'000'000'000)};
    // A wake of -1 is passed over: the wait then ends at the time or at a signal's EINTR.
    pollfd stop{stop_wake.load(), POLLIN, 0};
    if (ppoll(&stop, 1, &wait, nullptr) > 0) return;
  }
}

StreamRead ReadStreamUnlessStopped(int fd, std::chrono::steady_clock::time_point until,
                                   std::string& bytes, int& error) {
  constexpr size_t kReadSize = 64 * 1024;
  while (StopSignals::Caught() == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return StreamRead::kTimedOut;
    const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                        static_cast<long>(left.count() % 1'000'000'000)};
    pollfd waits[] = {{fd, POLLIN, 0}, {stop_wake.load(), POLLIN, 0}};
    if (ppoll(waits, std::size(waits), &wait, nullptr) <= 0 || waits[0].revents == 0) continue;
    const size_t before = bytes.size();
    bytes.resize(before + kReadSize);
    const ssize_t count = read(fd, bytes.data() + before, kReadSize);
    error = errno;
    bytes.resize(before + static_cast<size_t>(std::max<ssize_t>(count, 0)));
    if (count > 0) return StreamRead::kBytes;
    if (count == 0) return StreamRead::kEnd;
    // Interrupted by a stop, which the loop sees, or a nonblocking input that had nothing.
    if (error != EINTR && error != EAGAIN) return StreamRead::kFailed;
  }
  return StreamRead::kStopped;
}

}  // namespace vantrel::cli
