// The addresses and errors of network ports: a serial port that a port server such as ser2net
// serves over TCP (network_port.h) is named by an address in the place of a device file, in
// VANTREL_COMn or given to --device:
//
//   rfc2217://HOST:PORT   Telnet with the COM port option of RFC 2217, which carries the line
//                         settings to the server's port
//   tcp://HOST:PORT       raw bytes; the server's port keeps the settings of its configuration
//
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vantrel {

enum class NetworkProtocol { kRfc2217, kRawTcp };

struct NetworkAddress {
  NetworkProtocol protocol;
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // decimal, 1 to 65535
};

// Whether name is meant as a network address: it starts with "rfc2217://" or "tcp://" (in any
// case). Such a name is never taken for a device file, even when the rest is malformed.
bool IsNetworkAddress(std::string_view name);

// The parts of a network address, or nothing when it is malformed (no host, no port, a port out
// of range, anything after the port).
std::optional<NetworkAddress> ParseNetworkAddress(std::string_view name);

// "RFC 2217" or "raw TCP", for people.
const char* ProtocolName(NetworkProtocol protocol);

// Why a network port failed, where no errno value says it. Refused connections, unreachable
// networks and the like keep their errno values (generic category); a busy server is EBUSY.
enum class NetworkError {
  kMalformedAddress = 1,
  kHostNotFound,
  kNoAnswer,          // the host did not answer the connection request in time
  kNotRfc2217,        // the server refused the COM port option or binary transmission
  kNoReply,           // the server did not answer the negotiation or a COM port request in time
  kSettingRefused,    // the server answered a line setting with another value
  kBrokenTelnet,      // the server broke Telnet's rules
  kConnectionClosed,  // the server ended the connection
};

const std::error_category& NetworkCategory();
std::error_code make_error_code(NetworkError error);

}  // namespace vantrel

template <>
struct std::is_error_code_enum<vantrel::NetworkError> : std::true_type {};
