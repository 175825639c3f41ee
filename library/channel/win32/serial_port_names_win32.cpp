// Where the channel finds the device for a port name on Windows (DevicePathForPortName,
// serial_port.h).
#include <string>
#include <system_error>

#include "serial_port.h"

namespace vantrel {

// Windows knows the port names itself: CreateFileA takes "COMn" as it is.
std::string DevicePathForPortName(const char* port_name, std::error_code& error) {
  if (port_name == nullptr) {
    error = std::make_error_code(std::errc::no_such_device);
    return {};
  }
  return port_name;
}

}  // namespace vantrel
