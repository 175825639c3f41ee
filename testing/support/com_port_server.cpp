/*
 * ServeComPort sends the greeting and then feeds each read to a telnet decoder, answering every
 * COM port subnegotiation and sending trouble once, until a read returns nothing. ComPortServer
 * and Greeting capture their argument by value in the lambda a TcpServer runs for each connection.
 */
#include "com_port_server.h"

#include <variant>
#include <vector>

#include "network/telnet_codec.h"

namespace vantrel::test {

void ServeComPort(int fd, const ComPortScript& script) {
  SendAll(fd, script.greeting);
  telnet::Decoder decoder;
  bool troubled = false;
  for (std::string bytes; !(bytes = ReadSome(fd)).empty();) {
    std::vector<telnet::Decoder::Event> events;
    decoder.Feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, events);
    for (const auto& event : events) {
      const auto* sub = std::get_if<telnet::Decoder::Subnegotiation>(&event);
      if (sub == nullptr || sub->option != telnet::kComPortOption || sub->value.empty()) continue;
      const uint8_t command = sub->value[0];
      std::optional<std::string> value(std::in_place, sub->value.begin() + 1, sub->value.end());
      // Command 1 with a value of four zero bytes is a query rather than a setting, so it gets the
      // fixed rate the header names; answer still sees that value and may replace it.
      if (command == 1 && *value == std::string(4, '\0')) value = std::string("\0\0\x25\x80", 4);
      if (script.answer) value = script.answer(command, *value);
      if (!value) continue;
      std::string reply = {'\xff', '\xfa', '\x2c',
                           static_cast<char>(command + telnet::kServerReply)};
      telnet::AppendData(reply, {reinterpret_cast<const uint8_t*>(value->data()), value->size()});
      SendAll(fd, reply + "\xff\xf0");
    }
    // data_bytes counts data over all reads, so trouble goes out once, after the read that reaches
    // trouble_after.
    if (!troubled && decoder.data_bytes() >= script.trouble_after) {
      SendAll(fd, script.trouble);
      troubled = true;
    }
    if (script.after_read) script.after_read(decoder.data_bytes());
  }
}

TcpServer::Serve ComPortServer(ComPortScript script) {
  return [script](int fd) { ServeComPort(fd, script); };
}

TcpServer::Serve Greeting(std::string bytes) {
  return [bytes](int fd) {
    SendAll(fd, bytes);
    ReadUntilClosed(fd);
  };
}

}  // namespace vantrel::test
