// The Windows build has no network back-end yet: a network address fails to open, saying so,
// rather than going to CreateFileA as a file name.
#include "channel_error.h"
#include "network/network_port.h"
#include "serial_port.h"

namespace vantrel {

std::unique_ptr<SerialPort> OpenNetworkPort(const char*, PortInterrupt&, std::error_code& error) {
  error = ChannelError::kNoNetworkPorts;
  return nullptr;
}

}  // namespace vantrel
