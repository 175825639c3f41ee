// The TCP side of the network back-end on Linux (tcp_connection.h, name_lookup.h): BSD sockets,
// and poll with the interrupt's eventfd.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "network/name_lookup.h"
#include "network/tcp_connection.h"
#include "port_interrupt.h"
#include "posix/port_descriptors.h"
#include "serial_port.h"

namespace vantrel {
namespace {

// poll until deadline, restarted after a signal. Returns poll's result.
int PollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline) {
  while (true) {
    // Rounded up so that a deadline 0.3 ms away still waits 1 ms instead of polling with 0 in a
    // busy loop. Clamped so that a past deadline polls without waiting and the int cast cannot
    // overflow.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ready = poll(fds, count, static_cast<int>(std::clamp<int64_t>(left, 0, 60'000)));
    // After a signal the remaining time is computed again from the clock.
    if (ready == -1 && errno == EINTR) continue;
    // For example, with a deadline 90 s away, the first poll waits 60 s and returns 0, and the
    // next waits the remaining 30 s.
    if (ready == 0 && Clock::now() < deadline) continue;  // the 60-second slice ran out
    return ready;
  }
}

// Connects to the first of the addresses that accepts, all within deadline. Returns the
// connected socket (non-blocking), or -1 with error: the last address's refusal, or kNoAnswer.
int Connect(const addrinfo* addresses, Clock::time_point deadline, PortInterrupt& interrupt,
            std::error_code& error) {
  // Stays kHostNotFound only when the list is empty.
  error = NetworkError::kHostNotFound;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    // Non-blocking, so that connect returns EINPROGRESS and the wait for it can end at the
    // deadline or at an interrupt.
    const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address->ai_protocol);
    if (fd == -1) {
      error = Errno(errno);
      continue;
    }
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
      error = Errno(errno);
      close(fd);
      continue;
    }
    short revents = 0;
    const std::error_code waited = WaitFor(fd, POLLOUT, deadline, interrupt, revents);
    int result = 0;
    socklen_t length = sizeof result;
    // SO_ERROR holds the outcome of the asynchronous connect: 0 means connected.
    if (!waited && getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) == 0 && result == 0) {
      return fd;
    }
    close(fd);
    if (waited == kTimedOut || waited == kCancelled) {
      // The time for every address is spent, or the open is called off.
      error = waited == kTimedOut ? std::error_code(NetworkError::kNoAnswer) : waited;
      return -1;
    }
    // A failed wait wins over the socket's refusal. The next address is then tried against the
    // same deadline, not a fresh one.
    error = waited ? waited : Errno(result);
  }
  return -1;
}

}  // namespace

std::error_code WaitFor(Socket fd, short events, Clock::time_point deadline,
                        PortInterrupt& interrupt, short& revents) {
  while (true) {
    // Rebuilt on each pass because poll writes the revents fields.
    pollfd fds[] = {{fd, events, 0}, {interrupt.wake(), POLLIN, 0}};
    const int ready = PollUntil(fds, 2, deadline);
    if (ready == -1) return Errno(errno);
    if (ready == 0) return kTimedOut;
    // The interrupt is checked before the socket, so it wins when both are ready. A wake whose
    // interrupt Take no longer finds does not end the wait.
    if (fds[1].revents != 0 && interrupt.Take()) return kCancelled;
    if (fds[0].revents != 0) {
      revents = fds[0].revents;
      return {};
    }
    // Only a wake left over from an interrupt already taken: wait on.
  }
}

Socket ConnectTo(const NetworkAddress& address, PortInterrupt& interrupt, std::error_code& error) {
  AddressList addresses;
  // The lookup and the connection each get their own kAnswerTime, counted from when they start.
  if ((error = LookUpHost(address, Clock::now() + kAnswerTime, interrupt, addresses))) return -1;
  const int socket = Connect(addresses.get(), Clock::now() + kAnswerTime, interrupt, error);
  if (socket == -1) return -1;
  // Small writes go out at once; the write waits for their acknowledgement anyway.
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Connect may have left an earlier address's refusal in error even though a later address
  // connected.
  error.clear();
  return socket;
}

void EndSending(Socket socket) {
  shutdown(socket, SHUT_WR);
}

// Always true: nothing is checked on this platform.
bool EndAcknowledged(Socket) {
  return true;
}

void Reset(Socket socket) {
  // Lingering on with a zero time makes close drop any unsent data and reset the connection
  // instead of ending it in order.
  const linger at_once{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  close(socket);
}

size_t UnacknowledgedBytes(Socket socket) {
  int queued = 0;
  // A failed ioctl or a negative count reads as 0 bytes.
  if (ioctl(socket, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<size_t>(queued);
}

std::error_code SocketError(int error) {
  // The errors of a peer that has gone all report as one closed connection.
  if (error == EPIPE || error == ECONNRESET || error == ECONNABORTED) {
    return NetworkError::kConnectionClosed;
  }
  return Errno(error);
}

Receipt ReceiveOnce(Socket socket, uint8_t* buffer, size_t size, size_t& received, int& error) {
  while (true) {
    // MSG_DONTWAIT returns at once; the caller waits with WaitFor.
    const ssize_t count = recv(socket, buffer, size, MSG_DONTWAIT);
    if (count > 0) {
      received = static_cast<size_t>(count);
      return Receipt::kBytes;
    }
    // A count of 0 means the peer ended its side in order.
    if (count == 0) return Receipt::kEnd;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Receipt::kNothingYet;
    error = errno;
    return error == ECONNRESET ? Receipt::kReset : Receipt::kFailed;
  }
}

// The counter starts at 0. A failure is kept in error_ and leaves handle_ at -1.
LookupSignal::LookupSignal() : handle_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (handle_ == -1) error_ = Errno(errno);
}

LookupSignal::~LookupSignal() {
  if (handle_ != -1) close(handle_);
}

void LookupSignal::Raise() {
  const uint64_t one = 1;
  // Adds 1 to the counter, which makes the eventfd readable for Wait. The result is ignored.
  static_cast<void>(write(handle_, &one, sizeof one));
}

std::error_code LookupSignal::Wait(Clock::time_point deadline, PortInterrupt& interrupt) {
  short revents = 0;
  return WaitFor(handle_, POLLIN, deadline, interrupt, revents);
}

std::error_code SendNow(Socket socket, const char* bytes, size_t size, size_t& sent) {
  sent = 0;
  while (true) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE rather than raise SIGPIPE.
    const ssize_t count = send(socket, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) {
      sent = static_cast<size_t>(count);
      return {};
    }
    if (errno == EINTR) continue;
    // A full send buffer is no error: it returns with sent 0, and the caller waits for POLLOUT.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return SocketError(errno);
  }
}

std::error_code ConnectionError(Socket socket) {
  int error = 0;
  socklen_t length = sizeof error;
  // A failed getsockopt also reads as no error.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error == 0) return {};
  return SocketError(error);
}

std::error_code CloseConnection(Socket socket) {
  return close(socket) == 0 ? std::error_code() : Errno(errno);
}

ProcessId ThisProcess() {
  return getpid();
}

bool OpenedIn(ProcessId opener) {
  return OpenedHere(static_cast<pid_t>(opener));
}

void ClosedInChildren(Socket socket) {
  ClosedInForkedChildren(socket);
}

void NotClosedInChildren(Socket socket) {
  NotClosedInForkedChildren(socket);
}

}  // namespace vantrel
