// The serial port channel on Linux, through termios.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>

#include "serial_channel.h"
#include "serial_port_names.h"
#include "serial_system_calls_posix.h"

namespace vantrel {

const PosixSerialCalls& RealSerialCalls() {
  static const PosixSerialCalls real = {
      [](const char* path, int flags) { return ::open(path, flags); },
      [](int fd) { return ::close(fd); },
      [](int fd, int operation) { return ::flock(fd, operation); },
      [](int fd, unsigned long request) { return ::ioctl(fd, request); },
      [](int fd, termios* attributes) { return ::tcgetattr(fd, attributes); },
      [](int fd, int when, const termios* attributes) { return ::tcsetattr(fd, when, attributes); },
      [](int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); },
      [](pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); },
  };
  return real;
}

PosixSerialCalls& SerialCalls() {
  static PosixSerialCalls calls = RealSerialCalls();
  return calls;
}

struct SerialChannel::Port {
  int fd;
};

namespace {

// No two of the channel's system calls overlap, in whatever thread they are made.
std::mutex& SystemCallLock() {
  static std::mutex lock;
  return lock;
}

// Makes one system call under the process-wide lock. Returns the call's result and the errno it
// left (0 when the result is not the failure value -1).
template <typename Call>
auto Guarded(Call&& call) {
  std::lock_guard<std::mutex> hold(SystemCallLock());
  errno = 0;
  auto result = call();
  const int error = result == -1 ? errno : 0;
  return std::pair{result, error};
}

std::error_code Errno(int error) {
  return {error, std::generic_category()};
}

struct SpeedCode {
  uint32_t baud_rate;
  speed_t code;
};

constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCodeOf(uint32_t baud_rate, speed_t* code) {
  for (const SpeedCode& speed : kSpeeds) {
    if (speed.baud_rate == baud_rate) {
      *code = speed.code;
      return true;
    }
  }
  return false;
}

uint32_t BaudRateOf(speed_t code) {
  for (const SpeedCode& speed : kSpeeds) {
    if (speed.code == code) return speed.baud_rate;
  }
  return 0;
}

// The time a write of count bytes may take: twice its time on the wire at 10 bits a byte, plus
// one second for the driver and the device to get going.
std::chrono::milliseconds WriteAllowance(size_t count, uint32_t baud_rate) {
  const uint64_t bits = static_cast<uint64_t>(count) * 10;
  const uint64_t wire_ms = (bits * 1000 + baud_rate - 1) / baud_rate;
  return std::chrono::milliseconds(2 * wire_ms + 1000);
}

// Below the lowest rate the library sets, so a port whose rate cannot be read still gets time
// enough.
constexpr uint32_t kFallbackBaudRate = 300;

// Releases what an open took, in reverse order; errors change nothing here.
void Release(int fd) {
  const PosixSerialCalls& calls = SerialCalls();
  Guarded([&] { return calls.ioctl(fd, TIOCNXCL); });
  Guarded([&] { return calls.flock(fd, LOCK_UN); });
  Guarded([&] { return calls.close(fd); });
}

}  // namespace

SerialChannel::SerialChannel() = default;

SerialChannel::~SerialChannel() {
  delete port_;
}

bool SerialChannel::Open(const char* device_name) {
  const std::optional<unsigned> port = ParsePortName(device_name);
  if (!port) {
    last_error_ = std::make_error_code(std::errc::no_such_device);
    return false;
  }
  return OpenDevice(DeviceForPort(*port).path.c_str());
}

bool SerialChannel::OpenDevice(const char* path) {
  if (port_ != nullptr) {
    last_error_ = std::make_error_code(std::errc::device_or_resource_busy);
    return false;
  }
  const PosixSerialCalls& calls = SerialCalls();
  // O_NOCTTY: the port never becomes our controlling terminal, so a hang-up sends us no SIGHUP.
  // O_NONBLOCK: writes wait in poll, where a deadline bounds them.
  auto [fd, error] =
      Guarded([&] { return calls.open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  if (fd == -1) {
    last_error_ = Errno(error);
    return false;
  }
  auto fail = [&](int why) {
    Release(fd);
    last_error_ = Errno(why == EWOULDBLOCK ? EBUSY : why);
    return false;
  };
  // TIOCEXCL gives no error if the port is already exclusive and does not stop root, so flock is
  // what catches a second opener, in this process or another.
  if (int e = Guarded([&] { return calls.flock(fd, LOCK_EX | LOCK_NB); }).second) return fail(e);
  // Line settings mean nothing to a file that is not a terminal: refuse it with ENOTTY.
  termios attributes{};
  if (int e = Guarded([&] { return calls.tcgetattr(fd, &attributes); }).second) return fail(e);
  if (int e = Guarded([&] { return calls.ioctl(fd, TIOCEXCL); }).second) {
    if (e != ENOTTY && e != EINVAL) return fail(e);
  }
  // The port runs raw from here on, once for the whole time it is open: bytes pass unchanged in
  // both directions, with no echo, line editing or signal characters. Flow control (CRTSCTS,
  // IXON, IXOFF), the modem lines, HUPCL and the character format stay as the driver held them;
  // the line settings change the format later, each on its own. Raw mode is left in place at
  // close, as a Windows port is always raw.
  attributes.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC);
  attributes.c_oflag &= ~OPOST;
  attributes.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  attributes.c_cc[VMIN] = 1;
  attributes.c_cc[VTIME] = 0;
  if (int e = Guarded([&] { return calls.tcsetattr(fd, TCSANOW, &attributes); }).second) {
    return fail(e);
  }
  port_ = new Port{fd};
  return true;
}

namespace {

// One read-modify-write of the port's termios block, as each line setting is on Windows.
template <typename Change>
std::error_code ChangeAttributes(int fd, Change&& change) {
  const PosixSerialCalls& calls = SerialCalls();
  termios attributes{};
  if (int e = Guarded([&] { return calls.tcgetattr(fd, &attributes); }).second) return Errno(e);
  change(attributes);
  if (int e = Guarded([&] { return calls.tcsetattr(fd, TCSANOW, &attributes); }).second) {
    return Errno(e);
  }
  return {};
}

}  // namespace

bool SerialChannel::SetBaudRate(uint32_t baud_rate) {
  if (port_ == nullptr) {
    last_error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  speed_t code = 0;
  if (!SpeedCodeOf(baud_rate, &code)) {
    last_error_ = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  last_error_ = ChangeAttributes(port_->fd, [&](termios& attributes) {
    cfsetospeed(&attributes, code);
    cfsetispeed(&attributes, code);
  });
  return !last_error_;
}

bool SerialChannel::SetByteSize(uint8_t data_bits) {
  if (port_ == nullptr) {
    last_error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (data_bits < 5 || data_bits > 8) {
    last_error_ = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  // With the size go one stop bit, no parity bit and no parity checking.
  last_error_ = ChangeAttributes(port_->fd, [&](termios& attributes) {
    attributes.c_cflag =
        (attributes.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD)) | kSizes[data_bits - 5];
    attributes.c_iflag &= ~INPCK;
  });
  return !last_error_;
}

bool SerialChannel::SetParityCheck(bool on) {
  if (port_ == nullptr) {
    last_error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  last_error_ = ChangeAttributes(port_->fd, [&](termios& attributes) {
    if (on) {
      attributes.c_iflag |= INPCK;
    } else {
      attributes.c_iflag &= ~INPCK;
    }
  });
  return !last_error_;
}

bool SerialChannel::SetStopBits(uint8_t stop_bits) {
  if (port_ == nullptr) {
    last_error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  // termios knows one or two stop bits; one and a half (code 1) has no equivalent.
  if (stop_bits != 0 && stop_bits != 2) {
    last_error_ = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  last_error_ = ChangeAttributes(port_->fd, [&](termios& attributes) {
    if (stop_bits == 2) {
      attributes.c_cflag |= CSTOPB;
    } else {
      attributes.c_cflag &= ~CSTOPB;
    }
  });
  return !last_error_;
}

// Linux has no call to size a tty's queues: the recommendation is accepted and changes nothing.
bool SerialChannel::SetOutputBufferSize(uint32_t) {
  if (port_ == nullptr) {
    last_error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  return true;
}

bool SerialChannel::SetInputBufferSize(uint32_t) {
  if (port_ == nullptr) {
    last_error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  return true;
}

bool SerialChannel::Write(const void* bytes, size_t count, size_t* written) {
  size_t taken = 0;
  if (written != nullptr) *written = 0;
  if (port_ == nullptr) {
    last_error_ = std::make_error_code(std::errc::bad_file_descriptor);
    return false;
  }
  if (count == 0) return true;
  const PosixSerialCalls& calls = SerialCalls();
  const int fd = port_->fd;

  termios attributes{};
  uint32_t baud_rate = 0;
  if (Guarded([&] { return calls.tcgetattr(fd, &attributes); }).second == 0) {
    baud_rate = BaudRateOf(cfgetospeed(&attributes));
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        WriteAllowance(count, baud_rate != 0 ? baud_rate : kFallbackBaudRate);

  // A tty raises no SIGPIPE, and without a controlling terminal no SIGHUP: a hung-up other end
  // shows as EIO or POLLHUP here.
  std::error_code error;
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (taken < count) {
    auto [result, e] = Guarded([&] { return calls.write(fd, next + taken, count - taken); });
    if (result > 0) {
      taken += static_cast<size_t>(result);
      continue;
    }
    if (e == EINTR) continue;
    if (e != 0 && e != EAGAIN && e != EWOULDBLOCK) {
      error = Errno(e);
      break;
    }
    // The driver's buffer is full (or it took nothing): wait until it has room or time runs out.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      error = std::make_error_code(std::errc::timed_out);
      break;
    }
    pollfd wait{fd, POLLOUT, 0};
    auto [ready, poll_error] =
        Guarded([&] { return calls.poll(&wait, 1, static_cast<int>(left.count())); });
    if (ready == -1 && poll_error != EINTR) {
      error = Errno(poll_error);
      break;
    }
    if (ready == 0) {
      error = std::make_error_code(std::errc::timed_out);
      break;
    }
    if (ready > 0 && (wait.revents & POLLOUT) == 0 && (wait.revents & (POLLHUP | POLLERR)) != 0) {
      error = std::make_error_code(std::errc::io_error);
      break;
    }
  }
  if (written != nullptr) *written = taken;
  last_error_ = error;
  return !error;
}

bool SerialChannel::Close() {
  if (port_ == nullptr) return true;
  const int fd = port_->fd;
  delete std::exchange(port_, nullptr);
  const PosixSerialCalls& calls = SerialCalls();
  Guarded([&] { return calls.ioctl(fd, TIOCNXCL); });
  Guarded([&] { return calls.flock(fd, LOCK_UN); });
  // The descriptor is gone after close even when it reports an error, so there is no retry.
  if (int e = Guarded([&] { return calls.close(fd); }).second) {
    last_error_ = Errno(e);
    return false;
  }
  return true;
}

bool SerialChannel::IsOpen() const {
  return port_ != nullptr;
}

}  // namespace vantrel
