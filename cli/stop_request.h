// The state of a stop, shared by the platform's handlers (posix/stop_signals_posix.cpp,
// win32/stop_signals_win32.cpp) and kept in stop_signals.cpp: what was caught, and the channel
// that a stop interrupts. Everything here is lock-free, so that a signal handler may call it.
#pragma once

namespace vantrel::cli {

// Records a stop by signal_number, interrupts the channel that a ChannelStop names, then calls
// wake (the platform's wake of the pauses), all counted as one running handler.
void RecordStop(int signal_number, void (*wake)() noexcept) noexcept;

// Forgets a stop caught before: a new StopSignals starts with none.
void ForgetStop() noexcept;

// Returns once no handler is between reading what a ChannelStop or the wake held and being done
// with it. The caller has already withdrawn what it is about to release: a handler that starts
// from here on finds nothing (the loads and stores are sequentially consistent, so a handler
// counted too late to be waited for reads the withdrawn value).
void AwaitStopHandlers();

}  // namespace vantrel::cli
