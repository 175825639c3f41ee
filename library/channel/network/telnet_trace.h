// The network port's conversation as a trace shows it (port_observer.h): over RFC 2217 each
// Telnet negotiation and COM port request sent, and each the server sent, in words; the data
// that the server sends; the end of the connection. The data the port writes is not repeated:
// the trace back-end shows each write's bytes (traced_port.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

#include "network/telnet_codec.h"
#include "port_observer.h"

namespace vantrel {

class TelnetTrace {
 public:
  // telnet: whether the conversation is Telnet's (rfc2217://) or raw bytes (tcp://).
  TelnetTrace(PortObserver& observer, bool telnet) : observer_(observer), telnet_(telnet) {}

  // What went to the server and what came from it, in the pieces the socket took and gave.
  void Sent(std::span<const uint8_t> wire);
  void Received(std::span<const uint8_t> wire);
  // Reading ended with error (the server's hang-up is NetworkError::kConnectionClosed).
  void ReceiveEnded(std::error_code error);

 private:
  // Notes the commands of events with direction ("sent", "received").
  void NoteCommands(const char* direction, const std::vector<telnet::Decoder::Event>& events);

  PortObserver& observer_;
  const bool telnet_;
  telnet::Decoder sent_;      // what this client sent, read back
  telnet::Decoder received_;  // what the server sent
};

// One Telnet command in words: "IAC DO BINARY", "SB COM-PORT-OPTION SET-BAUDRATE 9600", ...
std::string TelnetEventText(const telnet::Decoder::Event& event);

}  // namespace vantrel
