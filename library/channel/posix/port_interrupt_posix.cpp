// The interrupt's wake on Linux: an eventfd, which every wait of the posix and network ports
// polls.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "port_interrupt.h"
#include "serial_port.h"

namespace vantrel {
namespace {

// Makes wake readable, leaving errno as it was: a signal handler may call it.
void Signal(int wake) noexcept {
  const int saved = errno;
  const uint64_t one = 1;
  static_cast<void>(write(wake, &one, sizeof one));
  errno = saved;
}

}  // namespace

PortInterrupt::~PortInterrupt() {
  if (const int wake = wake_.load(); wake != kNoWake) close(wake);
}

std::error_code PortInterrupt::MakeWake() {
  if (wake_.load() != kNoWake) return {};
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake == -1) return Errno(errno);
  wake_.store(wake);
  // A request that came before the wake was there found none to signal: the first wait must
  // still wake for it. Request raises the flag before it looks for the wake, and this looks at
  // the flag after storing the wake, so at least one of the two signals it.
  if (requested_.load()) Signal(wake);
  return {};
}

void PortInterrupt::Request() noexcept {
  requested_.store(true);
  if (const int wake = wake_.load(); wake != kNoWake) Signal(wake);
}

bool PortInterrupt::Take() noexcept {
  if (const int wake = wake_.load(); wake != kNoWake) {
    uint64_t count = 0;
    static_cast<void>(read(wake, &count, sizeof count));  // non-blocking: one read empties it
  }
  return requested_.exchange(false);
}

}  // namespace vantrel
