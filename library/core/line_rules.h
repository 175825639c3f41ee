// Which ports and baud rates the link offers: one rule for the library, the command-line sender
// and the windows.
#pragma once

#include <cstdint>
#include <iterator>

namespace vantrel {

// Ports are numbered 1 to kPortCount; port n is the device "COMn".
inline constexpr int kPortCount = 8;

// The baud rates a port can be opened at, lowest first. The line always runs at 8 data bits,
// no parity and one stop bit.
inline constexpr int32_t kBaudRates[] = {1200, 2400, 4800, 9600};

constexpr bool IsPortNumber(int32_t port) {
  return port >= 1 && port <= kPortCount;
}

constexpr bool IsBaudRate(int32_t baud_rate) {
  for (const int32_t rate : kBaudRates) {
    if (rate == baud_rate) return true;
  }
  return false;
}

}  // namespace vantrel
