/*
 * Builds the table of real system calls once, as lambdas that forward to the libc calls, and keeps
 * a separate mutable copy that the back-end calls through. Tests overwrite entries of the copy,
 * while the real table stays unchanged for restoring them.
 */
#include "posix/serial_system_calls_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vantrel {

const PosixSerialCalls& RealSerialCalls() {
  // A function-local static, so it is built once, on the first call, and is thread-safe in C++11.
  static const PosixSerialCalls real = {
      [](const char* path, int flags) { return ::open(path, flags); },
      [](int fd) { return ::close(fd); },
      [](int fd, int operation) { return ::flock(fd, operation); },
      [](int fd, termios* attributes) { return ::tcgetattr(fd, attributes); },
      [](int fd, int when, const termios* attributes) { return ::tcsetattr(fd, when, attributes); },
      [](int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); },
      [](pollfd* fds, nfds_t count, int timeout_ms) { return ::poll(fds, count, timeout_ms); },
      [](int fd, int* queued) { return ::ioctl(fd, TIOCOUTQ, queued); },
      [](int fd) { return ::tcflush(fd, TCOFLUSH); },
      "/sys/class/tty/console/active",
  };
  return real;
}

PosixSerialCalls& SerialCalls() {
  // Copied from the real table on first use; assigning RealSerialCalls() to it restores every
  // entry.
  static PosixSerialCalls calls = RealSerialCalls();
  return calls;
}

}  // namespace vantrel
