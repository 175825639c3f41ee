// The network back-end: a serial port that a port server serves over TCP, raw or with the COM
// port option of RFC 2217, at an address of network_address.h: network_port.cpp and
// network_write.cpp, over the platform's sockets (tcp_connection.h). The library's channel on
// Windows opens COM ports alone: its win32/network_port_refused_win32.cpp refuses every address.
#pragma once

#include <memory>
#include <system_error>

namespace vantrel {

class PortInterrupt;
class PortObserver;
class SerialPort;

// Connects to the server at address and, for RFC 2217, agrees the options with it and learns
// the rate its port runs at; every step is bounded in time, and every wait of the open and of
// the port's operations ends at interrupt, which must outlive the port. Returns the open port,
// or null with error saying why: EBUSY when the server hangs up at once (it serves another
// client), ChannelError::kNoNetworkPorts (channel_error.h) in a build without this back-end. A raw
// port sends without waiting to see whether the server turns it away: a refusal that comes later
// fails the first write or the close with EBUSY.
// observer, when not null, is told of the Telnet and RFC 2217 conversation for the port's whole
// life (network/telnet_trace.h) and must outlive the port.
std::unique_ptr<SerialPort> OpenNetworkPort(const char* address, PortInterrupt& interrupt,
                                            PortObserver* observer, std::error_code& error);

}  // namespace vantrel
