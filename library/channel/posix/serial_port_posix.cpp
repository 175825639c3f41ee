// The device back-end on Linux: a serial port through termios.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "posix/port_descriptors.h"
#include "posix/serial_system_calls_posix.h"
#include "posix/termios_speeds.h"
#include "serial_port.h"

namespace vantrel {
namespace {

// Guards the serial driver: no two calls into it overlap anywhere in the process, even on
// different channels (the contract in serial_port.h). Held for the whole of each call.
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

std::optional<tcflag_t> SizeFlag(DataBits data_bits) {
  switch (data_bits) {
    case DataBits::kFive:
      return CS5;
    case DataBits::kSix:
      return CS6;
    case DataBits::kSeven:
      return CS7;
    case DataBits::kEight:
      return CS8;
  }
  return std::nullopt;
}

// Releases what an open took: the lock, then the descriptor. A child process that shares the
// descriptor still (made without fork's handlers, or given the descriptor) shares the lock too,
// which only the explicit unlock takes back from it.
std::error_code Release(int fd) {
  const PosixSerialCalls& calls = SerialCalls();
  NotClosedInForkedChildren(fd);
  Guarded([&] { return calls.flock(fd, LOCK_UN); });
  // The descriptor is gone after close even when it reports an error, so there is no retry.
  if (int e = Guarded([&] { return calls.close(fd); }).second) return Errno(e);
  return {};
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, PortInterrupt& interrupt) : fd_(fd), interrupt_(interrupt) {}

  std::error_code SetBaudRate(uint32_t baud_rate) override {
    const std::optional<speed_t> code = SpeedCodeOf(baud_rate);
    if (!code) return std::make_error_code(std::errc::invalid_argument);
    return ChangeAttributes([&](termios& attributes) {
      cfsetospeed(&attributes, *code);
      cfsetispeed(&attributes, *code);
    });
  }

  std::error_code SetByteSize(DataBits data_bits) override {
    const std::optional<tcflag_t> size = SizeFlag(data_bits);
    if (!size) return std::make_error_code(std::errc::invalid_argument);
    // With the size go one stop bit, no parity bit and no parity checking.
    return ChangeAttributes([&](termios& attributes) {
      attributes.c_cflag = (attributes.c_cflag & ~(CSIZE | CSTOPB | PARENB | PARODD)) | *size;
      attributes.c_iflag &= ~INPCK;
    });
  }

  std::error_code SetParityCheck(ParityCheck check) override {
    return ChangeAttributes([&](termios& attributes) {
      if (check == ParityCheck::kOn) {
        attributes.c_iflag |= INPCK;
      } else {
        attributes.c_iflag &= ~INPCK;
      }
    });
  }

  std::error_code SetStopBits(StopBits stop_bits) override {
    // termios knows one or two stop bits; one and a half has no equivalent.
    if (stop_bits != StopBits::kOne && stop_bits != StopBits::kTwo) {
      return std::make_error_code(std::errc::invalid_argument);
    }
    return ChangeAttributes([&](termios& attributes) {
      if (stop_bits == StopBits::kTwo) {
        attributes.c_cflag |= CSTOPB;
      } else {
        attributes.c_cflag &= ~CSTOPB;
      }
    });
  }

  // Linux has no call to size a tty's queues: the recommendation is accepted and changes
  // nothing.
  std::error_code SetOutputBufferSize(uint32_t) override { return {}; }
  std::error_code SetInputBufferSize(uint32_t) override { return {}; }

  std::error_code Write(const void* bytes, size_t count, size_t& written) override;

  // In a forked child the descriptor is gone already (port_descriptors.h).
  std::error_code Close() override { return Inherited() ? std::error_code() : Release(fd_); }

 private:
  // One read-modify-write of the port's termios block, as each line setting is on Windows.
  template <typename Change>
  std::error_code ChangeAttributes(Change&& change) {
    if (Inherited()) return Errno(EBADF);
    const PosixSerialCalls& calls = SerialCalls();
    termios attributes{};
    if (int e = Guarded([&] { return calls.tcgetattr(fd_, &attributes); }).second) {
      return Errno(e);
    }
    change(attributes);
    if (int e = Guarded([&] { return calls.tcsetattr(fd_, TCSANOW, &attributes); }).second) {
      return Errno(e);
    }
    return {};
  }

  std::error_code Send(const unsigned char* bytes, size_t count,
                       std::chrono::steady_clock::time_point give_up, size_t& written);
  std::error_code AwaitSent(uint32_t baud_rate, std::chrono::steady_clock::time_point give_up);

  // Whether this is a forked child's copy of its parent's port, whose descriptor the child has
  // closed: the port is the parent's alone, and the child's fd_ may name another file by now.
  bool Inherited() const { return !OpenedHere(opener_); }

  int fd_;
  const pid_t opener_ = getpid();
  PortInterrupt& interrupt_;  // the channel's, whose wake every wait polls
};

// A write on Windows ends when the driver has sent the bytes, not when it has queued them; so
// does this one. Otherwise a close right after a long write at a low rate would lose what is
// still queued once the driver's closing wait runs out.
std::error_code PosixSerialPort::AwaitSent(uint32_t baud_rate,
                                           std::chrono::steady_clock::time_point give_up) {
  const PosixSerialCalls& calls = SerialCalls();
  while (true) {
    int queued = 0;
    // A device that cannot tell (a pty says 0) has nothing to wait for.
    if (Guarded([&] { return calls.output_queue(fd_, &queued); }).second != 0 || queued <= 0) {
      return {};
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= give_up) return kTimedOut;
    const auto wire_time = std::chrono::milliseconds(1 + int64_t{queued} * 10 * 1000 / baud_rate);
    const std::chrono::steady_clock::duration pause =
        std::min(wire_time, std::chrono::milliseconds(100));
    // A pause that an interrupt ends; the driver is not called, so the lock is not taken.
    pollfd wake{interrupt_.wake(), POLLIN, 0};
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min(pause, give_up - now));
    if (calls.poll(&wake, 1, static_cast<int>(wait.count())) > 0 && interrupt_.Take()) {
      return kCancelled;
    }
  }
}

// Hands the bytes to the driver, waiting for room in it until give_up or an interrupt.
std::error_code PosixSerialPort::Send(const unsigned char* bytes, size_t count,
                                      std::chrono::steady_clock::time_point give_up,
                                      size_t& written) {
  const PosixSerialCalls& calls = SerialCalls();
  // A tty raises no SIGPIPE, and without a controlling terminal no SIGHUP: a hung-up other end
  // shows as EIO or POLLHUP here.
  while (written < count) {
    auto [result, e] = Guarded([&] { return calls.write(fd_, bytes + written, count - written); });
    if (result > 0) {
      written += static_cast<size_t>(result);
      // A driver that took part of what it was given has no room left: it is waited for at
      // once rather than asked again by a write that it would refuse.
      if (written == count) break;
    } else {
      if (e == EINTR) continue;
      if (e != 0 && e != EAGAIN && e != EWOULDBLOCK) return Errno(e);
    }
    // The driver's buffer is full (or it took nothing): wait until it has room or time runs out.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kTimedOut;
    pollfd waits[] = {{fd_, POLLOUT, 0}, {interrupt_.wake(), POLLIN, 0}};
    auto [ready, poll_error] =
        Guarded([&] { return calls.poll(waits, 2, static_cast<int>(left.count())); });
    if (ready == -1 && poll_error != EINTR) return Errno(poll_error);
    if (ready == 0) return kTimedOut;
    if (ready > 0 && waits[1].revents != 0 && interrupt_.Take()) return kCancelled;
    const short revents = waits[0].revents;
    if (ready > 0 && (revents & POLLOUT) == 0 && (revents & (POLLHUP | POLLERR)) != 0) {
      return std::make_error_code(std::errc::io_error);
    }
  }
  return {};
}

std::error_code PosixSerialPort::Write(const void* bytes, size_t count, size_t& written) {
  written = 0;
  if (Inherited()) return Errno(EBADF);
  if (count == 0) return {};
  const PosixSerialCalls& calls = SerialCalls();

  termios attributes{};
  uint32_t baud_rate = 0;
  if (Guarded([&] { return calls.tcgetattr(fd_, &attributes); }).second == 0) {
    baud_rate = BaudRateOf(cfgetospeed(&attributes));
  }
  if (baud_rate == 0) baud_rate = kFallbackBaudRate;
  const auto give_up = std::chrono::steady_clock::now() + WriteTimeLimit(count, baud_rate);

  std::error_code error = Send(static_cast<const unsigned char*>(bytes), count, give_up, written);
  if (!error) error = AwaitSent(baud_rate, give_up);
  if (error == kTimedOut || error == kCancelled) {
    // The caller is told that the text failed, so the rest of it must not go out later: it would
    // reach the display ahead of the next text. Only what already went out stays sent, and only
    // that counts as written.
    int queued = 0;
    if (Guarded([&] { return calls.output_queue(fd_, &queued); }).second == 0 && queued > 0) {
      written -= std::min(written, static_cast<size_t>(queued));
    }
    Guarded([&] { return calls.flush_output(fd_); });
  }
  return error;
}

}  // namespace

std::unique_ptr<SerialPort> OpenDevicePort(const char* device_path, PortInterrupt& interrupt,
                                           std::error_code& error) {
  const PosixSerialCalls& calls = SerialCalls();
  // O_NOCTTY: the port never becomes our controlling terminal, so a hang-up sends us no SIGHUP.
  // O_NONBLOCK: writes wait in poll, where their time limit bounds them.
  const auto opened =
      Guarded([&] { return calls.open(device_path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
  const int fd = opened.first;
  if (fd == -1) {
    error = Errno(opened.second);
    return nullptr;
  }
  ClosedInForkedChildren(fd);
  auto fail = [&](int why) {
    Release(fd);
    error = Errno(why == EWOULDBLOCK ? EBUSY : why);
    return nullptr;
  };
  // The port is held with flock, which refuses a second opener in this process or another, root
  // included, and which the system drops with the holder's last descriptor, however the holder
  // ends. TIOCEXCL is not used: root passes it, and it outlives a holder that never closed the
  // port for as long as anyone else has the terminal open (the far end of a pseudo-terminal), so
  // that every other user is refused a port that nobody holds.
  if (int e = Guarded([&] { return calls.flock(fd, LOCK_EX | LOCK_NB); }).second) return fail(e);
  // Line settings mean nothing to a file that is not a terminal: refuse it with ENOTTY.
  termios attributes{};
  if (int e = Guarded([&] { return calls.tcgetattr(fd, &attributes); }).second) return fail(e);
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
  return std::make_unique<PosixSerialPort>(fd, interrupt);
}

}  // namespace vantrel
