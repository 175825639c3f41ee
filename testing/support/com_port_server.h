// A small RFC 2217 server of the test's own, to run in a TcpServer (tcp_server.h), for what
// ser2net never does: answer with other values, answer late or not at all, talk nonsense midway,
// stop reading (Linux).
//
//   TcpServer server(ComPortServer({.answer = [](uint8_t command, const std::string& value) {
//     return command == 2 ? "\x07"s : value;  // always 7 data bits
//   }}));
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tcp_server.h"

namespace vantrel::test {

// What the server does: it greets the client, answers each COM port request with answer's value
// (by default the request's own, and 9600 for a rate query; no reply when answer gives nothing),
// sends trouble once trouble_after data bytes have come, and calls after_read with the data bytes
// come so far after each read (where a test may hold the server, or note the count).
struct ComPortScript {
  std::string greeting = {'\xff', '\xfd', '\x00', '\xff', '\xfb', '\x00', '\xff', '\xfd', '\x2c'};
  std::function<std::optional<std::string>(uint8_t command, const std::string& value)> answer =
      nullptr;
  size_t trouble_after = SIZE_MAX;
  std::string trouble = {};
  std::function<void(size_t data_bytes)> after_read = nullptr;
};

// Serves the connection fd as script says until the client goes.
void ServeComPort(int fd, const ComPortScript& script);

// A TcpServer's serve that runs script.
TcpServer::Serve ComPortServer(ComPortScript script);
// A TcpServer's serve that sends bytes, then reads until the client goes.
TcpServer::Serve Greeting(std::string bytes);

}  // namespace vantrel::test
