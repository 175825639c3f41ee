// A TCP server of the test's own on 127.0.0.1, for what a real server never does: talk nonsense,
// fall silent, stop reading (Linux).
//
//   TcpServer server([](int connection) {
//     SendAll(connection, "\xff\x11");  // no Telnet command
//     ReadUntilClosed(connection);
//   });
//   EXPECT_FALSE(channel.OpenDevicePath(server.Address("rfc2217").c_str()));
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vantrel::test {

// A port on 127.0.0.1 that nobody listens on now (someone may take it later).
int FreeTcpPort();

// Accepts one connection and runs serve on it in a thread of its own; the connection is closed
// when serve returns, and the thread is waited for when the server goes (a minute at most when
// nobody connects). receive_buffer, when not 0, keeps the connection's receive buffer that small.
class TcpServer {
 public:
  using Serve = std::function<void(int connection)>;

  explicit TcpServer(Serve serve, int receive_buffer = 0);
  ~TcpServer();
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // "SCHEME://127.0.0.1:PORT".
  std::string Address(const char* scheme) const;

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Raises a flag when it goes: declared after a TcpServer, it lets the server's thread, which
// waits for the flag, end before the server is joined, also when an assertion ends the test
// early.
class RaiseOnExit {
 public:
  explicit RaiseOnExit(std::atomic<bool>& flag) : flag_(flag) {}
  ~RaiseOnExit() { flag_ = true; }
  RaiseOnExit(const RaiseOnExit&) = delete;
  RaiseOnExit& operator=(const RaiseOnExit&) = delete;

 private:
  std::atomic<bool>& flag_;
};

// Sends all of bytes, or as much as the client takes before it goes.
void SendAll(int connection, const std::string& bytes);
// What the client sends next; "" once it has closed or reset the connection, or when nothing
// came for a minute.
std::string ReadSome(int connection);
// Reads until the client has closed the connection.
void ReadUntilClosed(int connection);

}  // namespace vantrel::test
