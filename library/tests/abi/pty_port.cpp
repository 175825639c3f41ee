#include "pty_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace vantrel::abi_test {

namespace {

std::string PortVariable(int port) {
  return "VANTREL_COM" + std::to_string(port);
}

constexpr const char* kNoDevice = "/nonexistent/vantrel-test-port";

}  // namespace

void MapEveryPortAway() {
  for (int port = 1; port <= 8; ++port) setenv(PortVariable(port).c_str(), kNoDevice, 1);
}

PtyPort::PtyPort(int port) : port_(port) {
  char name[256];
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  setenv(PortVariable(port_).c_str(), name, 1);
}

PtyPort::~PtyPort() {
  setenv(PortVariable(port_).c_str(), kNoDevice, 1);
  close(slave_);
  close(master_);
}

std::string PtyPort::ReadThrough(const std::string& end) {
  std::string received;
  while (received.size() < end.size() ||
         received.compare(received.size() - end.size(), end.size(), end) != 0) {
    pollfd ready{master_, POLLIN, 0};
    const int n = poll(&ready, 1, 10000);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    char buffer[256];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  return received;
}

termios PtyPort::Settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}

void PtyPort::SetSettings(const termios& settings) {
  tcsetattr(slave_, TCSANOW, &settings);
}

}  // namespace vantrel::abi_test
