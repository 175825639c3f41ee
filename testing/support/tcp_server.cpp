/*
 * Serves one connection on a loopback port that the kernel picks: the constructor binds and
 * listens, and a thread waits up to a minute for a client, runs serve on it and closes it. The
 * destructor joins that thread before closing the listener the thread polls. ReadSome and
 * ReadUntilClosed wait at most a minute for each read.
 */
#include "tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace vantrel::test {
namespace {

constexpr int kPatienceMs = 60'000;

sockaddr_in Loopback() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Binds fd to a free port on 127.0.0.1 and returns the port.
int BindLoopback(int fd) {
  sockaddr_in address = Loopback();
  socklen_t length = sizeof address;
  // The zeroed address has port 0, so bind takes any free port and getsockname reports which one.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::system_error(errno, std::generic_category(), "bind");
  }
  return ntohs(address.sin_port);
}

}  // namespace

int FreeTcpPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int port = BindLoopback(fd);
  close(fd);
  return port;
}

TcpServer::TcpServer(Serve serve, int receive_buffer) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // An accepted connection inherits the listener's buffer size.
  if (receive_buffer != 0) {
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  port_ = BindLoopback(listener_);
  listen(listener_, 1);
  thread_ = std::thread([this, serve = std::move(serve)] {
    pollfd wait{listener_, POLLIN, 0};
    // Nobody connecting within a minute ends the thread without calling serve, which bounds the
    // destructor's join.
    if (poll(&wait, 1, kPatienceMs) != 1) return;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection == -1) return;
    serve(connection);
    close(connection);
  });
}

TcpServer::~TcpServer() {
  thread_.join();
  close(listener_);
}

std::string TcpServer::Address(const char* scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

void SendAll(int connection, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a client that has gone into a failed send instead of SIGPIPE,
    // and that ends the loop.
    const ssize_t count = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;
    sent += static_cast<size_t>(count);
  }
}

std::string ReadSome(int connection) {
  pollfd wait{connection, POLLIN, 0};
  if (poll(&wait, 1, kPatienceMs) != 1) return "";
  char buffer[65536];
  const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
  return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : "";
}

void ReadUntilClosed(int connection) {
  while (!ReadSome(connection).empty()) {
  }
}

}  // namespace vantrel::test
