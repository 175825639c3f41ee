// The TCP side of the network back-end on Linux (tcp_connection.h): BSD sockets, and poll with
// the interrupt's eventfd.
#include "network/tcp_connection.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "port_interrupt.h"
#include "posix/port_descriptors.h"
#include "serial_port.h"

namespace vantrel {
namespace {

// poll until deadline, restarted after a signal. Returns poll's result.
int PollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ready = poll(fds, count, static_cast<int>(std::clamp<int64_t>(left, 0, 60'000)));
    if (ready == -1 && errno == EINTR) continue;
    if (ready == 0 && Clock::now() < deadline) continue;  // the 60-second slice ran out
    return ready;
  }
}

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// A lookup of the host's addresses. getaddrinfo cannot be bounded in time, so it runs in a thread
// of its own, which a lookup given up on leaves to finish alone: the state they share lives until
// both are done with it, and the thread frees what it finds too late.
//
// A thread left to finish alone may outlive the library's use: the host may unload the library
// (dlclose) while the thread still waits in getaddrinfo, and the thread would then return into
// code that is gone. The thread therefore holds a thread_local with a destructor, for which the
// C++ runtime keeps the shared object that defines it loaded until the thread has run that
// destructor at its exit (glibc counts such destructors on the object, and dlclose leaves an
// object with some pending in place), which is after the last of the library's code the thread
// runs. The library is then unloaded by the next dlclose that finds it unused. The other ways
// were worse: a reference that the thread took with dlopen would have to be dropped by its own
// dlclose, which returns into the code it may have unmapped; RTLD_NODELETE would keep the
// library loaded for good; and a request to glibc's asynchronous lookup (getaddrinfo_a) that the
// open gives up on would have to be left allocated for as long as libc's thread works on it.
struct LookupThreadMark {
  ~LookupThreadMark() {}  // user-provided: the runtime registers it for the thread's exit
};

struct Lookup {
  explicit Lookup(int done_eventfd) : done(done_eventfd) {}
  ~Lookup() { close(done); }
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  const int done;  // eventfd: readable once the thread has left its result
  // Guards what follows, which the lookup's thread fills in and the open that waits for it
  // reads, or abandons.
  std::mutex lock;
  bool abandoned = false;
  int result = EAI_FAIL;
  AddressList found;
};

std::error_code Resolve(const NetworkAddress& address, Clock::time_point deadline,
                        PortInterrupt& interrupt, AddressList& found) {
  const int done = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (done == -1) return Errno(errno);
  auto lookup = std::make_shared<Lookup>(done);
  try {
    std::thread([lookup, host = address.host, service = address.port] {
      thread_local const LookupThreadMark keeps_library_loaded;
      static_cast<void>(keeps_library_loaded);
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV;
      addrinfo* list = nullptr;
      const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
      AddressList owned(result == 0 ? list : nullptr);
      const std::lock_guard<std::mutex> hold(lookup->lock);
      if (lookup->abandoned) return;
      lookup->result = result;
      lookup->found = std::move(owned);
      const uint64_t one = 1;
      static_cast<void>(write(lookup->done, &one, sizeof one));
    }).detach();
  } catch (const std::system_error&) {
    return NetworkError::kHostNotFound;
  }
  short revents = 0;
  const std::error_code waited = WaitFor(lookup->done, POLLIN, deadline, interrupt, revents);
  const std::lock_guard<std::mutex> hold(lookup->lock);
  if (waited) {
    lookup->abandoned = true;
    return waited == kCancelled ? kCancelled : NetworkError::kHostNotFound;
  }
  if (lookup->result != 0) return NetworkError::kHostNotFound;
  found = std::move(lookup->found);
  return {};
}

// Connects to the first of the addresses that accepts, all within deadline. Returns the
// connected socket (non-blocking), or -1 with error: the last address's refusal, or kNoAnswer.
int Connect(const addrinfo* addresses, Clock::time_point deadline, PortInterrupt& interrupt,
            std::error_code& error) {
  error = NetworkError::kHostNotFound;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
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
    if (!waited && getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) == 0 && result == 0) {
      return fd;
    }
    close(fd);
    if (waited == kTimedOut || waited == kCancelled) {
      // The time for every address is spent, or the open is called off.
      error = waited == kTimedOut ? std::error_code(NetworkError::kNoAnswer) : waited;
      return -1;
    }
    error = waited ? waited : Errno(result);
  }
  return -1;
}

}  // namespace

std::error_code WaitFor(Socket fd, short events, Clock::time_point deadline,
                        PortInterrupt& interrupt, short& revents) {
  while (true) {
    pollfd fds[] = {{fd, events, 0}, {interrupt.wake(), POLLIN, 0}};
    const int ready = PollUntil(fds, 2, deadline);
    if (ready == -1) return Errno(errno);
    if (ready == 0) return kTimedOut;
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
  if ((error = Resolve(address, Clock::now() + kAnswerTime, interrupt, addresses))) return -1;
  const int socket = Connect(addresses.get(), Clock::now() + kAnswerTime, interrupt, error);
  if (socket == -1) return -1;
  // Small writes go out at once; the write waits for their acknowledgement anyway.
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  error.clear();
  return socket;
}

std::error_code AwaitHangUp(Socket socket, Clock::time_point deadline, PortInterrupt& interrupt) {
  shutdown(socket, SHUT_WR);
  char buffer[4096];
  while (true) {
    short revents = 0;
    if (const std::error_code error = WaitFor(socket, POLLIN, deadline, interrupt, revents)) {
      return error == kCancelled ? error : std::error_code();
    }
    const ssize_t count = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count == 0) return {};
    // A reset drops what the server had not read: it has not served every byte.
    if (count < 0 && errno == ECONNRESET) return SocketError(errno);
    if (count < 0 && errno != EINTR && errno != EAGAIN) return {};
  }
}

void Reset(Socket socket) {
  const linger at_once{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  close(socket);
}

size_t UnacknowledgedBytes(Socket socket) {
  int queued = 0;
  if (ioctl(socket, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<size_t>(queued);
}

std::error_code SocketError(int error) {
  if (error == EPIPE || error == ECONNRESET || error == ECONNABORTED) {
    return NetworkError::kConnectionClosed;
  }
  return Errno(error);
}

std::error_code ReceiveNow(Socket socket, uint8_t* buffer, size_t size, size_t& received) {
  received = 0;
  while (true) {
    const ssize_t count = recv(socket, buffer, size, MSG_DONTWAIT);
    if (count > 0) {
      received = static_cast<size_t>(count);
      return {};
    }
    if (count == 0) return NetworkError::kConnectionClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return SocketError(errno);
  }
}

std::error_code SendNow(Socket socket, const char* bytes, size_t size, size_t& sent) {
  sent = 0;
  while (true) {
    const ssize_t count = send(socket, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) {
      sent = static_cast<size_t>(count);
      return {};
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {};
    return SocketError(errno);
  }
}

std::error_code ConnectionError(Socket socket) {
  int error = 0;
  socklen_t length = sizeof error;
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
