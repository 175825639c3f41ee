// The stop of a send on Windows: Ctrl-C, Ctrl-Break and the console's close come to a console
// control handler, which the system runs in a thread of its own. It stops the send as a signal
// handler does on Linux, Ctrl-C as SIGINT and the others as SIGTERM, so that the statuses are the
// same (130 and 143).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>

#include "stop_request.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

// A manual-reset event that the handler sets and nobody resets: every pause after the first stop
// ends at once. Null outside the life of a StopSignals.
std::atomic<HANDLE> stop_wake{nullptr};

void SignalWake() noexcept {
  if (HANDLE wake = stop_wake.load()) SetEvent(wake);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RecordStop(SIGINT, SignalWake);
      return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      RecordStop(SIGTERM, SignalWake);
      return TRUE;
    default:
      return FALSE;  // logoff and shutdown end the program as they would have
  }
}

}  // namespace

StopSignals::StopSignals() {
  ForgetStop();
  stop_wake.store(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  HANDLE wake = stop_wake.exchange(nullptr);
  AwaitStopHandlers();
  if (wake != nullptr) CloseHandle(wake);
}

void SleepUnlessStopped(std::chrono::steady_clock::time_point until) {
  while (StopSignals::Caught() == 0) {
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
