#include "stop_signals.h"

#include <signal.h>

namespace vantrel::cli {
namespace {

volatile std::sig_atomic_t caught = 0;

void OnStopSignal(int signal_number) {
  caught = signal_number;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction earlier[std::size(kStopSignals)];

}  // namespace

StopSignals::StopSignals() {
  caught = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in a system call ends early, and the send looks at the flag.
  action.sa_flags = 0;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &action, &earlier[i]);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &earlier[i], nullptr);
  }
}

const volatile std::sig_atomic_t& StopSignals::Caught() {
  return caught;
}

ExitStatus StatusAfterSignal(int signal_number) {
  return signal_number == SIGTERM ? ExitStatus::kTerminated : ExitStatus::kInterrupted;
}

}  // namespace vantrel::cli
