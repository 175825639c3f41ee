#include "stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <thread>

#include "serial_channel.h"

namespace vantrel::cli {
namespace {

static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<SerialChannel*>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");

volatile std::sig_atomic_t caught = 0;
// An eventfd that the handler signals and nobody empties: readable from the first stop on, so
// that every pause after it ends at once. -1 outside the life of a StopSignals, or when the
// system had none to give; a pause then ends at the signal's EINTR.
std::atomic<int> stop_wake{-1};
// The channel that a stop interrupts, or null.
std::atomic<SerialChannel*> channel_to_stop{nullptr};
// How many handlers are running, in whichever threads: what they read from the two above stays
// theirs to use until they are done.
std::atomic<int> busy_handlers{0};

void OnStopSignal(int signal_number) {
  const int saved = errno;
  caught = signal_number;
  busy_handlers.fetch_add(1);
  if (SerialChannel* channel = channel_to_stop.load()) channel->Interrupt();
  if (const int wake = stop_wake.load(); wake != -1) {
    const uint64_t one = 1;
    static_cast<void>(write(wake, &one, sizeof one));
  }
  busy_handlers.fetch_sub(1);
  errno = saved;
}

// Returns once no handler is between reading what the two pointers above held and being done
// with it. The caller has already withdrawn what it is about to release: a handler that starts
// from here on finds nothing (the loads and stores are sequentially consistent, so a handler
// counted too late to be waited for reads the withdrawn value).
void AwaitHandlers() {
  while (busy_handlers.load() != 0) std::this_thread::yield();
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction earlier[std::size(kStopSignals)];

}  // namespace

StopSignals::StopSignals() {
  caught = 0;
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
  AwaitHandlers();
  if (wake != -1) close(wake);
}

const volatile std::sig_atomic_t& StopSignals::Caught() {
  return caught;
}

ChannelStop::ChannelStop(SerialChannel& channel) {
  channel_to_stop.store(&channel);
  // A stop that came before the channel could be reached ends its first operation. One that
  // comes meanwhile interrupts it a second time, which ends the same operation.
  if (caught != 0) channel.Interrupt();
}

ChannelStop::~ChannelStop() {
  channel_to_stop.store(nullptr);
  AwaitHandlers();
}

void SleepUnlessStopped(std::chrono::steady_clock::time_point until) {
  while (caught == 0) {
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

WaitOutcome WaitReadableUnlessStopped(int fd, std::chrono::steady_clock::time_point until) {
  while (caught == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return WaitOutcome::kTimedOut;
    const timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                        static_cast<long>(left.count() % 1'000'000'000)};
    pollfd waits[] = {{fd, POLLIN, 0}, {stop_wake.load(), POLLIN, 0}};
    if (ppoll(waits, std::size(waits), &wait, nullptr) > 0 && waits[0].revents != 0) {
      return WaitOutcome::kReadable;
    }
  }
  return WaitOutcome::kStopped;
}

ExitStatus StatusAfterSignal(int signal_number) {
  return signal_number == SIGTERM ? ExitStatus::kTerminated : ExitStatus::kInterrupted;
}

}  // namespace vantrel::cli
