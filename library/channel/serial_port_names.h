// How the port names "COM" and a number map to Linux device files.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

// The device behind one port number.
struct PortDevice {
  std::string path;       // the device file
  bool from_environment;  // true when VANTREL_COMn chose it
};

// The device for port n (1 and up): the value of the environment variable VANTREL_COMn when it is
// set and not empty, otherwise /dev/ttyS<n-1>, the device that Wine gives the same port.
PortDevice DeviceForPort(unsigned port);

// The highest port number that a port name may carry.
inline constexpr unsigned kHighestPortNumber = 255;

// The port number of a name "COMn" (letters in any case, n a decimal number from 1 to
// kHighestPortNumber), or nothing.
std::optional<unsigned> ParsePortName(const char* name);

// Whether device_path is a device in /dev that the file consoles_file (the kernel's list of
// active consoles, names such as "tty0 ttyS0" on one line) names. A file that cannot be read
// names none.
bool IsActiveConsole(const std::string& device_path, const char* consoles_file);

}  // namespace vantrel
