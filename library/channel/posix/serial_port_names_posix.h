// How the port names "COM" and a number (serial_port_names.h) map to Linux device files.
#pragma once

#include <string>

namespace vantrel {

// The device behind one port number.
struct PortDevice {
  std::string path;       // the device file, or a network address (network/network_address.h)
  bool from_environment;  // true when VANTREL_COMn chose it
};

// The device for port n (1 and up): the value of the environment variable VANTREL_COMn when it is
// set and not empty, otherwise /dev/ttyS<n-1>, the device that Wine gives the same port.
PortDevice DeviceForPort(unsigned port);

// Whether device_path is a device in /dev that the file consoles_file (the kernel's list of
// active consoles, names such as "tty0 ttyS0" on one line) names. A file that cannot be read
// names none.
bool IsActiveConsole(const std::string& device_path, const char* consoles_file);

}  // namespace vantrel
