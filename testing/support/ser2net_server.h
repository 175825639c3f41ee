// ser2net, the port server, serving pseudo-terminals on 127.0.0.1 for tests of network ports
// (Linux). Each server runs in the foreground on free ports with a configuration of its own and
// is stopped by its pid.
//
//   PtyPair device({.raw = true});
//   Ser2netServer server({{Ser2netServer::Protocol::kRfc2217, device.path()}});
//   channel.OpenDevicePath(server.Address(0).c_str());  // rfc2217://127.0.0.1:PORT
//   EXPECT_EQ(device.Read(5), "hello");
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "temporary_folder.h"

namespace vantrel::test {

class Ser2netServer {
 public:
  enum class Protocol { kRfc2217, kRawTcp };
  struct Port {
    Protocol protocol;
    std::string device;  // the pseudo-terminal it serves, at 9600n81 without modem lines
  };

  // Starts ser2net (the program the build found, VANTREL_SER2NET) and returns once it listens on
  // every port; a port taken meanwhile by someone else means a new start on others. Throws
  // std::runtime_error, with ser2net's output, when it cannot be started.
  explicit Ser2netServer(std::vector<Port> ports);
  // Stops the server: SIGTERM, then SIGKILL if it has not ended within seconds.
  ~Ser2netServer();
  Ser2netServer(const Ser2netServer&) = delete;
  Ser2netServer& operator=(const Ser2netServer&) = delete;

  // "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT" for port index.
  std::string Address(size_t index) const;
  int tcp_port(size_t index) const { return tcp_ports_.at(index); }
  pid_t pid() const { return process_->pid(); }

  // Ends the server at once with SIGKILL, as a crash or a pulled plug would.
  void Kill();
  // Starts the server again, after Kill, on the same ports. Throws std::runtime_error when it
  // does not listen on them.
  void Restart();

 private:
  // One attempt, on free ports or on the ones of the last: true when ser2net listens on every
  // port in time.
  bool Start(bool same_ports = false);
  bool Listening() const;

  std::vector<Port> ports_;
  std::vector<int> tcp_ports_;
  TemporaryFolder folder_{"vantrel-ser2net"};
  std::unique_ptr<ChildProcess> process_;
};

}  // namespace vantrel::test
