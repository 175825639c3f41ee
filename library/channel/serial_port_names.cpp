// How the port names map to Linux device files; on Linux this is also where the channel finds the
// device for a port name.
#include "serial_port_names.h"

#include <strings.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

#include "serial_channel.h"
#include "serial_port.h"
#include "serial_system_calls_posix.h"

namespace vantrel {

PortDevice DeviceForPort(unsigned port) {
  const std::string variable = "VANTREL_COM" + std::to_string(port);
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return {value, true};
  return {"/dev/ttyS" + std::to_string(port - 1), false};
}

std::optional<unsigned> ParsePortName(const char* name) {
  if (name == nullptr || strncasecmp(name, "COM", 3) != 0) return std::nullopt;
  const char* digits = name + 3;
  if (*digits < '1' || *digits > '9') return std::nullopt;  // no zero, sign or leading zero
  unsigned long port = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    port = port * 10 + static_cast<unsigned>(*p - '0');
    if (port > kHighestPortNumber) return std::nullopt;  // no system numbers its ports beyond this
  }
  return static_cast<unsigned>(port);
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
  // /dev/ttyS0, port 1's default, is the kernel's console on many machines: sending there by
  // default would set the console raw and write to it. A device mapped on purpose is opened.
  if (!device.from_environment && IsActiveConsole(device.path, SerialCalls().consoles_file)) {
    error = ChannelError::kSystemConsole;
    return {};
  }
  return std::move(device.path);
}

}  // namespace vantrel
