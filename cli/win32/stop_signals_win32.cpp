// The stop of a send on Windows: Ctrl-C, Ctrl-Break and the console's close come to a console
// control handler, which the system runs in a thread of its own. It stops the send as a signal
// handler does on Linux, Ctrl-C as SIGINT and the others as SIGTERM, so that the statuses are the
// same (130 and 143).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "serial_channel.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

volatile std::sig_atomic_t caught = 0;
// A manual-reset event that the handler sets and nobody resets: every pause after the first stop
// ends at once. Null outside the life of a StopSignals.
std::atomic<HANDLE> stop_wake{nullptr};
// The channel that a stop interrupts, or null.
std::atomic<SerialChannel*> channel_to_stop{nullptr};
// How many handlers are running: what they read from the two above stays theirs until they are
// done.
std::atomic<int> busy_handlers{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      caught = SIGINT;
      break;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      caught = SIGTERM;
      break;
    default:
      return FALSE;  // logoff and shutdown end the program as they would have
  }
  busy_handlers.fetch_add(1);
  if (SerialChannel* channel = channel_to_stop.load()) channel->Interrupt();
  if (HANDLE wake = stop_wake.load()) SetEvent(wake);
  busy_handlers.fetch_sub(1);
  return TRUE;
}

// Returns once no handler is between reading what the two pointers above held and being done
// with it; the caller has withdrawn what it is about to release.
void AwaitHandlers() {
  while (busy_handlers.load() != 0) std::this_thread::yield();
}

}  // namespace

StopSignals::StopSignals() {
  caught = 0;
  stop_wake.store(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  HANDLE wake = stop_wake.exchange(nullptr);
  AwaitHandlers();
  if (wake != nullptr) CloseHandle(wake);
}

const volatile std::sig_atomic_t& StopSignals::Caught() {
  return caught;
}

ChannelStop::ChannelStop(SerialChannel& channel) {
  channel_to_stop.store(&channel);
  if (caught != 0) channel.Interrupt();
}

ChannelStop::~ChannelStop() {
  channel_to_stop.store(nullptr);
  AwaitHandlers();
}

void SleepUnlessStopped(std::chrono::steady_clock::time_point until) {
  while (caught == 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const DWORD wait = static_cast<DWORD>(std::min<long long>(left.count(), 60'000));
    HANDLE wake = stop_wake.load();
    if (wake == nullptr) {
      Sleep(wait);
    } else if (WaitForSingleObject(wake, wait) == WAIT_OBJECT_0) {
      return;
    }
  }
}

}  // namespace vantrel::cli
