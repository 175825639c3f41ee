// The port names "COM" and a number, the same on every platform. Which device a name stands for
// is the platform's (posix/serial_port_names_posix.h on Linux; Windows knows the names itself).
#pragma once

#include <optional>

namespace vantrel {

// The highest port number that a port name may carry.
inline constexpr unsigned kHighestPortNumber = 255;

// The port number of a name "COMn" (letters in any case, n a decimal number from 1 to
// kHighestPortNumber), or nothing.
std::optional<unsigned> ParsePortName(const char* name);

}  // namespace vantrel
