// The channel's interrupt, as a port sees it: a flag and a wake that the port's waits watch. The
// rules it follows are the concurrency contract in serial_port.h.
#pragma once

#include <atomic>
#include <system_error>

#include "port_wake.h"

namespace vantrel {

class PortInterrupt {
 public:
  PortInterrupt() = default;
  // Closes the wake: the channel that owns it is gone, and no signal handler may reach it.
  ~PortInterrupt();
  PortInterrupt(const PortInterrupt&) = delete;
  PortInterrupt& operator=(const PortInterrupt&) = delete;

  // Makes the wake, once; later calls keep it. The channel calls it before each open. An
  // interrupt already asked for signals the new wake at once, so that the first wait still wakes
  // for it. Returns the system's error when it has no wake to give.
  std::error_code MakeWake();

  // Asks for an interrupt: raises the flag, then signals the wake. Takes no lock, allocates
  // nothing and leaves errno as it was, so that a signal handler may call it.
  void Request() noexcept;

  // Takes the interrupt asked for: true when there was one, which is gone afterwards. Empties the
  // wake before it lowers the flag, so that a request that comes meanwhile leaves the wake
  // signalled; a wait that wakes and finds nothing to take waits on.
  bool Take() noexcept;

  // What a port's waits include besides their own descriptors or handles (port_wake.h):
  // signalled once an interrupt is asked for, until Take. kNoWake before MakeWake.
  PortWake wake() const noexcept { return wake_.load(); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free &&
                    std::atomic<PortWake>::is_always_lock_free,
                "a signal handler may touch only lock-free atomics");
  std::atomic<bool> requested_{false};
  std::atomic<PortWake> wake_{kNoWake};
};

}  // namespace vantrel
