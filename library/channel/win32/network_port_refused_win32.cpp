// The library's channel on Windows opens COM ports alone: a network address fails to open,
// saying so, rather than going to CreateFileA as a file name. The command line builds the
// network back-end instead (network_port.cpp, tcp_connection_win32.cpp).
#include "channel_error.h"
#include "network/network_port.h"
#include "serial_port.h"

namespace vantrel {

std::unique_ptr<SerialPort> OpenNetworkPort(const char*, PortInterrupt&, PortObserver*,
                                            std::error_code& error) {
  error = ChannelError::kNoNetworkPorts;
  return nullptr;
}

}  // namespace vantrel
