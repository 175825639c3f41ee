// The interrupt's wake on Windows: a manual-reset event, which every wait of the Win32 and
// network ports includes (WaitForMultipleObjects).
#include <windows.h>

#include "port_interrupt.h"

namespace vantrel {

PortInterrupt::~PortInterrupt() {
  if (HANDLE wake = wake_.load(); wake != kNoWake) CloseHandle(wake);
}

std::error_code PortInterrupt::MakeWake() {
  if (wake_.load() != kNoWake) return {};
  HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (wake == nullptr) return {static_cast<int>(GetLastError()), std::system_category()};
  wake_.store(wake);
  // A request that came before the wake was there found none to signal: the first wait must
  // still wake for it. Request raises the flag before it looks for the wake, and this looks at
  // the flag after storing the wake, so at least one of the two signals it.
  if (requested_.load()) SetEvent(wake);
  return {};
}

void PortInterrupt::Request() noexcept {
  requested_.store(true);
  if (HANDLE wake = wake_.load(); wake != kNoWake) {
    const DWORD saved = GetLastError();
    SetEvent(wake);
    SetLastError(saved);
  }
}

bool PortInterrupt::Take() noexcept {
  if (HANDLE wake = wake_.load(); wake != kNoWake) ResetEvent(wake);
  return requested_.exchange(false);
}

}  // namespace vantrel
