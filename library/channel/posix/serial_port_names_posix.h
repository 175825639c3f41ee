// How the port names "COM" and a number (serial_port_names.h) map to Linux device files.
#pragma once

#include <string>
#include <system_error>

namespace vantrel {

// The device behind one port number.
struct PortDevice {
  std::string path;       // the device file, or a network address (network/network_address.h)
  bool from_environment;  // true when VANTREL_COMn chose it
};

// The device for port n (1 and up): the value of the environment variable VANTREL_COMn when it is
// set and not empty, otherwise /dev/ttyS<n-1>, the device that Wine gives the same port.
PortDevice DeviceForPort(unsigned port);

// Why device cannot be opened as its port's device: ChannelError::kSystemConsole for a default
// device that the kernel lists as an active console (channel_error.h); empty when it can. A port
// name is resolved with DeviceForPort and this, once (DevicePathForPortName, serial_port.h).
std::error_code CheckPortDevice(const PortDevice& device);

// Whether device_path is a device in /dev that the file consoles_file (the kernel's list of
// active consoles, names such as "tty0 ttyS0" on one line) names. A file that cannot be read
// names none.
bool IsActiveConsole(const std::string& device_path, const char* consoles_file);

}  // namespace vantrel
