// How the port names map to Linux device files; this is also where the channel finds the device
// for a port name on Linux (DevicePathForPortName, serial_port.h).
#include "posix/serial_port_names_posix.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

#include "channel_error.h"
#include "line_rules.h"
#include "posix/serial_system_calls_posix.h"
#include "serial_port.h"
#include "serial_port_names.h"

namespace vantrel {

PortDevice DeviceForPort(unsigned port) {
  const std::string variable = PortVariable(static_cast<int>(port));
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return {value, true};
  return {"/dev/ttyS" + std::to_string(port - 1), false};
}

bool IsActiveConsole(const std::string& device_path, const char* consoles_file) {
  constexpr std::string_view kDevices = "/dev/";
  if (!device_path.starts_with(kDevices)) return false;
  std::ifstream consoles(consoles_file);
  for (std::string name; consoles >> name;) {
    if (device_path.compare(kDevices.size(), std::string::npos, name) == 0) return true;
  }
  return false;
}

std::string DevicePathForPortName(const char* port_name, std::error_code& error) {
  const std::optional<unsigned> port = ParsePortName(port_name);
  if (!port) {
    error = std::make_error_code(std::errc::no_such_device);
    return {};
  }
  PortDevice device = DeviceForPort(*port);
  if ((error = CheckPortDevice(device))) return {};
  return std::move(device.path);
}

std::error_code CheckPortDevice(const PortDevice& device) {
  // /dev/ttyS0, port 1's default, is the kernel's console on many machines: sending there by
  // default would set the console raw and write to it. A device mapped on purpose is opened.
  if (!device.from_environment && IsActiveConsole(device.path, SerialCalls().consoles_file)) {
    return ChannelError::kSystemConsole;
  }
  return {};
}

}  // namespace vantrel
