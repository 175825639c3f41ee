// The stop's state, the same on every platform (stop_request.h); the platform's file catches the
// stop and wakes the pauses.
#include "stop_signals.h"

#include <atomic>
#include <thread>

#include "serial_channel.h"
#include "stop_request.h"

namespace vantrel::cli {
namespace {

static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<SerialChannel*>::is_always_lock_free,
              "a signal handler may touch only lock-free atomics");

// The signal caught, or 0: an atomic rather than a volatile flag, since threads of the program
// read it while a handler in another thread may write it.
std::atomic<int> caught{0};
// The channel that a stop interrupts, or null.
std::atomic<SerialChannel*> channel_to_stop{nullptr};
// How many handlers are running, in whichever threads: what they read from the channel above
// and from the platform's wake stays theirs to use until they are done.
std::atomic<int> busy_handlers{0};

}  // namespace

void RecordStop(int signal_number, void (*wake)() noexcept) noexcept {
  caught.store(signal_number);
  busy_handlers.fetch_add(1);
  if (SerialChannel* channel = channel_to_stop.load()) channel->Interrupt();
  wake();
  busy_handlers.fetch_sub(1);
}

void ForgetStop() noexcept {
  caught.store(0);
}

void AwaitStopHandlers() {
  while (busy_handlers.load() != 0) std::this_thread::yield();
}

const std::atomic<int>& StopSignals::Caught() {
  return caught;
}

ChannelStop::ChannelStop(SerialChannel& channel) {
  channel_to_stop.store(&channel);
  // A stop that came before the channel could be reached ends its first operation. One that
  // comes meanwhile interrupts it a second time, which ends the same operation.
  if (caught.load() != 0) channel.Interrupt();
}

ChannelStop::~ChannelStop() {
  channel_to_stop.store(nullptr);
  AwaitStopHandlers();
}

}  // namespace vantrel::cli
