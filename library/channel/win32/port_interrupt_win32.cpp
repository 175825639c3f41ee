// The interrupt on Windows has no wake yet: the flag alone, which the channel checks before each
// operation. A write in progress ends by its deadline.
#include "port_interrupt.h"

namespace vantrel {

PortInterrupt::~PortInterrupt() = default;

std::error_code PortInterrupt::MakeWake() {
  return {};
}

void PortInterrupt::Request() noexcept {
  requested_.store(true);
}

bool PortInterrupt::Take() noexcept {
  return requested_.exchange(false);
}

}  // namespace vantrel
