#include "virtual_port.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantrel::display {
namespace {

void MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return;
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
}

}  // namespace

std::unique_ptr<VirtualPort> VirtualPort::Open(std::string& error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) {
    error = std::string("posix_openpt: ") + std::strerror(errno);
    return nullptr;
  }
  const char* name = nullptr;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || !(name = ptsname(master))) {
    error = std::string("cannot unlock the pseudo-terminal: ") + std::strerror(errno);
    close(master);
    return nullptr;
  }
  const std::string path = name;
  const int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    error = path + ": " + std::strerror(errno);
    close(master);
    return nullptr;
  }
  MakeRaw(slave);
  return std::unique_ptr<VirtualPort>(new VirtualPort(master, slave, path));
}

VirtualPort::VirtualPort(int master, int slave, std::string slave_path)
    : master_(master), slave_(slave), slave_path_(std::move(slave_path)) {}

VirtualPort::~VirtualPort() {
  close(slave_);
  close(master_);
}

void VirtualPort::KeepRaw() {
  termios settings{};
  if (tcgetattr(slave_, &settings) == 0 && (settings.c_oflag & OPOST)) MakeRaw(slave_);
}

}  // namespace vantrel::display
