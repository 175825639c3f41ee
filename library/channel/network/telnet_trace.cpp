/*
 * Turns Telnet decoder events into one-line text and passes them to a PortObserver. Sent and
 * Received each feed the socket's pieces to a decoder kept for that direction across calls, then
 * note each resulting event with its direction. In a raw tcp conversation nothing sent is traced
 * here, and each received piece is noted whole. Received also notes data bytes found among the
 * commands and any piece the decoder reports as broken. ReceiveEnded notes the error's message,
 * category and number.
 */
#include "network/telnet_trace.h"

#include <optional>
#include <variant>
#include <vector>

namespace vantrel {
namespace {

std::string VerbName(uint8_t verb) {
  switch (verb) {
    case telnet::kWill:
      return "WILL";
    case telnet::kWont:
      return "WONT";
    case telnet::kDo:
      return "DO";
    case telnet::kDont:
      return "DONT";
  }
  // A verb outside the four is shown as its number, so 250 gives "250".
  return std::to_string(verb);
}

std::string OptionName(uint8_t option) {
  switch (option) {
    case telnet::kBinary:
      return "BINARY";
    case 1:  // RFC 857, which a server may offer and this client refuses
      return "ECHO";
    case telnet::kSuppressGoAhead:
      return "SUPPRESS-GO-AHEAD";
    case telnet::kComPortOption:
      return "COM-PORT-OPTION";
  }
  return "option " + std::to_string(option);
}

// RFC 2217's command names, by code (a server's reply adds kServerReply).
std::string ComPortCommandName(uint8_t code) {
  static constexpr const char* kNames[] = {nullptr,
                                           "SET-BAUDRATE",
                                           "SET-DATASIZE",
                                           "SET-PARITY",
                                           "SET-STOPSIZE",
                                           "SET-CONTROL",
                                           "NOTIFY-LINESTATE",
                                           "NOTIFY-MODEMSTATE",
                                           "FLOWCONTROL-SUSPEND",
                                           "FLOWCONTROL-RESUME",
                                           "SET-LINESTATE-MASK",
                                           "SET-MODEMSTATE-MASK",
                                           "PURGE-DATA"};
  // A server's reply carries its command's code plus kServerReply: a code of kServerReply + 1
  // gives command 1, shown as "SET-BAUDRATE (server)".
  const bool reply = code >= telnet::kServerReply;
  const uint8_t command = reply ? static_cast<uint8_t>(code - telnet::kServerReply) : code;
  // Slot 0 is empty, so code 0 and any code past the table's end are shown as "command " and their
  // number.
  std::string name = command < std::size(kNames) && kNames[command] != nullptr
                         ? kNames[command]
                         : "command " + std::to_string(command);
  return reply ? name + " (server)" : name;
}

std::string ValueText(std::span<const uint8_t> value) {
  std::string text;
  // Each byte gets a leading space, so {3, 4} gives " 3 4" and an empty value adds nothing.
  for (const uint8_t byte : value) text += " " + std::to_string(byte);
  return text;
}

}  // namespace

std::string TelnetEventText(const telnet::Decoder::Event& event) {
  if (const auto* negotiation = std::get_if<telnet::Decoder::Negotiation>(&event)) {
    return "IAC " + VerbName(negotiation->verb) + " " + OptionName(negotiation->option);
  }
  if (const auto* sub = std::get_if<telnet::Decoder::Subnegotiation>(&event)) {
    std::string text = "SB " + OptionName(sub->option);
    // Other options and an empty COM port payload are shown as raw bytes; the empty test also
    // keeps value[0] below in range.
    if (sub->option != telnet::kComPortOption || sub->value.empty()) {
      return text + ValueText(sub->value);
    }
    // The first byte names the command; the rest is its value.
    const std::span<const uint8_t> value = std::span(sub->value).subspan(1);
    text += " " + ComPortCommandName(sub->value[0]);
    // The remainder folds a server's reply code onto its command's code, so a reply to
    // SET-BAUDRATE is matched like the request.
    const uint8_t command = sub->value[0] % telnet::kServerReply;
    const std::optional<uint32_t> rate = telnet::BaudRateOf(value);
    // A rate is shown as a number only for SET-BAUDRATE and only when BaudRateOf reads one;
    // otherwise the bytes follow.
    if (command == static_cast<uint8_t>(telnet::ComPortCommand::kSetBaudRate) && rate) {
      return text + " " + std::to_string(*rate);
    }
    return text + ValueText(value);
  }
  return "IAC command " + std::to_string(std::get<telnet::Decoder::Command>(event).code);
}

void TelnetTrace::NoteCommands(const char* direction,
                               const std::vector<telnet::Decoder::Event>& events) {
  for (const telnet::Decoder::Event& event : events) {
    observer_.Note(std::string("telnet ") + direction + " " + TelnetEventText(event));
  }
}

void TelnetTrace::Sent(std::span<const uint8_t> wire) {
  // Without Telnet there are no commands to decode.
  if (!telnet_) return;
  std::vector<telnet::Decoder::Event> events;
  sent_.Feed(wire, events);
  NoteCommands("sent", events);
}

void TelnetTrace::Received(std::span<const uint8_t> wire) {
  if (!telnet_) {
    observer_.NoteBytes("server sent " + std::to_string(wire.size()) + " bytes", wire);
    return;
  }
  std::vector<telnet::Decoder::Event> events;
  // data_bytes counts across all pieces, so the difference is this piece's data.
  const size_t data_before = received_.data_bytes();
  const bool intact = received_.Feed(wire, events);
  NoteCommands("received", events);
  if (const size_t data = received_.data_bytes() - data_before; data > 0) {
    // Data among the commands: what a refusing server says ("Port already in use"), or bytes
    // that its port received. The piece is shown whole, commands and all.
    observer_.NoteBytes("server sent " + std::to_string(data) + " data bytes in", wire);
  }
  // Noted after the commands that were decoded from the same piece.
  if (!intact) observer_.NoteBytes("server broke Telnet's rules in", wire);
}

void TelnetTrace::ReceiveEnded(std::error_code error) {
  // A closed connection might read "connection ended: <message> (<category> 1)".
  observer_.Note("connection ended: " + error.message() + " (" + error.category().name() + " " +
                 std::to_string(error.value()) + ")");
}

}  // namespace vantrel
