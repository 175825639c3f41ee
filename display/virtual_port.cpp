/*
 * Creates and owns a pseudo-terminal pair: senders open the slave by its path while the module
 * reads the master. Open builds it in order (open master, grant and unlock, name and open the
 * slave, set it raw) and closes the master on any later failure. The other methods read or change
 * the slave's terminal settings and flow, or count the master's unread input.
 */
#include "virtual_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix/termios_speeds.h"

namespace vantrel::display {
namespace {

// When the settings cannot be read nothing is written back, so a failed read never applies an
// empty termios.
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

LineSettings VirtualPort::SenderSettings() const {
  termios settings{};
  if (tcgetattr(slave_, &settings) != 0) return {};
  LineSettings line;
  line.rate = BaudRateOf(cfgetospeed(&settings));
  // Any size but CS5 to CS7, CS8 included, reads as 8 bits; for example CS7|PARENB|PARODD gives 7
  // data bits and odd parity, and adding CMSPAR makes it mark parity.
  switch (settings.c_cflag & CSIZE) {
    case CS5:
      line.data_bits = 5;
      break;
    case CS6:
      line.data_bits = 6;
      break;
    case CS7:
      line.data_bits = 7;
      break;
    default:
      line.data_bits = 8;
  }
  if (settings.c_cflag & PARENB) {
    const bool odd = (settings.c_cflag & PARODD) != 0;
    if (settings.c_cflag & CMSPAR) {
      line.parity = odd ? Parity::kMark : Parity::kSpace;
    } else {
      line.parity = odd ? Parity::kOdd : Parity::kEven;
    }
  }
  line.stop_bits = (settings.c_cflag & CSTOPB) ? 2 : 1;
  return line;
}

// TCOOFF stops the slave's output as a received XOFF would: a write to it then waits until
// TCOON, or fails with EAGAIN when it does not block.
void VirtualPort::HoldSender(bool hold) {
  // holding_ changes only when tcflow succeeds, and a release with no recorded hold does nothing.
  if (!hold && !holding_) return;
  if (tcflow(slave_, hold ? TCOOFF : TCOON) == 0) holding_ = hold;
}

size_t VirtualPort::WaitingBytes() const {
  int count = 0;
  // A failed query or a negative count reads as nothing waiting.
  if (ioctl(master_, FIONREAD, &count) != 0 || count < 0) return 0;
  return static_cast<size_t>(count);
}

bool VirtualPort::SetAccess(std::optional<gid_t> group, std::optional<mode_t> mode,
                            std::string& error) {
  // Owner -1 keeps the owner and changes only the group; a failed chown returns before the mode is
  // touched.
  if (group && fchown(slave_, static_cast<uid_t>(-1), *group) != 0) {
    error = "cannot give " + slave_path_ + " to the group: " + std::strerror(errno);
    return false;
  }
  if (mode && fchmod(slave_, *mode) != 0) {
    error = "cannot set the mode of " + slave_path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void VirtualPort::KeepRaw() {
  termios settings{};
  // Only output post-processing (OPOST) is taken as the sign that a sender left raw mode.
  if (tcgetattr(slave_, &settings) == 0 && (settings.c_oflag & OPOST)) MakeRaw(slave_);
}

}  // namespace vantrel::display
