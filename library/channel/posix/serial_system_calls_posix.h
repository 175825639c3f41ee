// The system calls of the Linux serial port back-end, wrapped for testability: tests replace
// entries to produce faults that a real port cannot (a short write, EINTR, EAGAIN, a refused
// tcsetattr).
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <termios.h>

namespace vantrel {

// Each entry behaves as the system call of its name: a result and errno. The last names a file
// rather than a call.
struct PosixSerialCalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*flock)(int fd, int operation);
  int (*tcgetattr)(int fd, termios* attributes);
  int (*tcsetattr)(int fd, int when, const termios* attributes);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  int (*output_queue)(int fd, int* queued);  // TIOCOUTQ: bytes the driver has yet to send
  int (*flush_output)(int fd);               // tcflush(TCOFLUSH): drops those bytes
  const char* consoles_file;                 // where the kernel lists the consoles it writes to
};

// The real system calls.
const PosixSerialCalls& RealSerialCalls();
// The calls that the backend makes: the real ones unless a test has replaced some.
PosixSerialCalls& SerialCalls();

}  // namespace vantrel
