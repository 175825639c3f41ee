// How the port names map to Linux device files; on Linux this is also where the channel finds the
// device for a port name.
#include "serial_port_names.h"

#include <strings.h>

#include <cstdlib>

#include "serial_port.h"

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
    if (port > 255) return std::nullopt;  // no system numbers its ports beyond this
  }
  return static_cast<unsigned>(port);
}

std::optional<std::string> DevicePathForPortName(const char* port_name) {
  const std::optional<unsigned> port = ParsePortName(port_name);
  if (!port) return std::nullopt;
  return DeviceForPort(*port).path;
}

}  // namespace vantrel
