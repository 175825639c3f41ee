#include "port_map.h"

#include <cstdlib>

#include "line_rules.h"
#include "serial_port_names.h"

namespace vantrel::test {

std::string PortVariable(int port) {
  return vantrel::PortVariable(port);
}

// Every number a port name can carry, not only the ports 1 to 8 that the library and the
// programs accept: a fault that let another number through must still reach no real port.
constexpr int kHighestPort = static_cast<int>(kHighestPortNumber);

void MapEveryPortAway() {
  for (int port = 1; port <= kHighestPort; ++port) {
    setenv(PortVariable(port).c_str(), kNoDevice, 1);
  }
}

std::vector<std::string> PortEnvironment(const std::map<int, std::string>& devices) {
  std::vector<std::string> settings;
  for (int port = 1; port <= kHighestPort; ++port) {
    const auto mapped = devices.find(port);
    settings.push_back(PortVariable(port) + "=" +
                       (mapped != devices.end() ? mapped->second : std::string(kNoDevice)));
  }
  return settings;
}

ScopedPortMapping::ScopedPortMapping(int port, const std::string& device)
    : variable_(PortVariable(port)) {
  if (const char* value = std::getenv(variable_.c_str())) previous_ = value;
  setenv(variable_.c_str(), device.c_str(), 1);
}

ScopedPortMapping::~ScopedPortMapping() {
  if (previous_) {
    setenv(variable_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(variable_.c_str());
  }
}

}  // namespace vantrel::test
