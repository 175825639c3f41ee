// The TCP side of the network back-end on Windows (tcp_connection.h), through Winsock. A wait
// watches its socket with select in short slices and looks at the interrupt between them: the
// interrupt here is a flag without a handle to wait on, and a slice bounds how late it is seen.

// The headers declare SIO_TCP_INFO for Windows 10 1703 on; the program asks for it at run time
// and does without where the system refuses it.
#define NTDDI_VERSION 0x0A000003  // NTDDI_WIN10_RS2
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <mstcpip.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "network/tcp_connection.h"
#include "port_interrupt.h"
#include "serial_port.h"

namespace vantrel {
namespace {

// How long a wait sleeps before it looks at the interrupt again.
constexpr auto kSlice = std::chrono::milliseconds(10);

// Winsock is started once, at the first connection, and left to the process's end.
std::error_code StartWinsock() {
  static const int result = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result == 0 ? std::error_code() : std::error_code(result, std::system_category());
}

std::error_code LastSocketError() {
  return SocketError(WSAGetLastError());
}

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// A lookup of the host's addresses. getaddrinfo cannot be bounded in time, so it runs in a thread
// of its own, which a lookup given up on leaves to finish alone: the state they share lives until
// both are done with it, and the thread frees what it finds too late. Only the command line
// builds this back-end on Windows (the library opens COM ports alone), so no thread of it can
// outlive the code it runs.
struct Lookup {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  int result = EAI_FAIL;
  AddressList found;
};

std::error_code Resolve(const NetworkAddress& address, Clock::time_point deadline,
                        PortInterrupt& interrupt, AddressList& found) {
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host = address.host, service = address.port] {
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
      lookup->done = true;
      lookup->finished.notify_one();
    }).detach();
  } catch (const std::system_error&) {
    return NetworkError::kHostNotFound;
  }
  std::unique_lock<std::mutex> hold(lookup->lock);
  while (!lookup->done) {
    const bool cancelled = interrupt.Take();
    if (cancelled || Clock::now() >= deadline) {
      lookup->abandoned = true;
      return cancelled ? kCancelled : NetworkError::kHostNotFound;
    }
    lookup->finished.wait_until(hold, std::min(deadline, Clock::now() + kSlice));
  }
  if (lookup->result != 0) return NetworkError::kHostNotFound;
  found = std::move(lookup->found);
  return {};
}

// Connects to the first of the addresses that accepts, all within deadline. Returns the
// connected socket (non-blocking), or kNoSocket with error: the last address's refusal, or
// kNoAnswer.
Socket Connect(const addrinfo* addresses, Clock::time_point deadline, PortInterrupt& interrupt,
               std::error_code& error) {
  error = NetworkError::kHostNotFound;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    // Not inherited: a program this one starts must not keep the connection up.
    const Socket socket = WSASocketW(address->ai_family, address->ai_socktype,
                                     address->ai_protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
      error = LastSocketError();
      continue;
    }
    u_long non_blocking = 1;
    if (ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
      error = LastSocketError();
      closesocket(socket);
      continue;
    }
    if (connect(socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) {
      return socket;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
      error = LastSocketError();
      closesocket(socket);
      continue;
    }
    short revents = 0;
    const std::error_code waited = WaitFor(socket, POLLOUT, deadline, interrupt, revents);
    const std::error_code failed = waited ? waited : ConnectionError(socket);
    if (!failed) return socket;
    closesocket(socket);
    if (waited == kTimedOut || waited == kCancelled) {
      // The time for every address is spent, or the open is called off.
      error = waited == kTimedOut ? std::error_code(NetworkError::kNoAnswer) : waited;
      return kNoSocket;
    }
    error = failed;
  }
  return kNoSocket;
}

}  // namespace

// select rather than WSAPoll: before Windows 10 2004, WSAPoll did not report a connection that
// failed, and the wait would last to its deadline.
std::error_code WaitFor(Socket socket, short events, Clock::time_point deadline,
                        PortInterrupt& interrupt, short& revents) {
  while (true) {
    if (interrupt.Take()) return kCancelled;
    const auto left = deadline - Clock::now();
    const auto slice = std::chrono::ceil<std::chrono::microseconds>(
        std::clamp<Clock::duration>(left, Clock::duration::zero(), kSlice));
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if ((events & POLLIN) != 0) FD_SET(socket, &readable);
    if ((events & POLLOUT) != 0) FD_SET(socket, &writable);
    FD_SET(socket, &failed);  // a connection that failed
    timeval timeout{0, static_cast<long>(slice.count())};
    const int ready = select(0, &readable, &writable, &failed, &timeout);
    if (ready == SOCKET_ERROR) return LastSocketError();
    if (ready > 0) {
      // A socket whose server has gone is readable: the receive that follows tells.
      revents = static_cast<short>((FD_ISSET(socket, &readable) ? POLLIN : 0) |
                                   (FD_ISSET(socket, &writable) ? POLLOUT : 0) |
                                   (FD_ISSET(socket, &failed) ? POLLERR : 0));
      return {};
    }
    if (Clock::now() >= deadline) return kTimedOut;
  }
}

Socket ConnectTo(const NetworkAddress& address, PortInterrupt& interrupt, std::error_code& error) {
  if ((error = StartWinsock())) return kNoSocket;
  AddressList addresses;
  if ((error = Resolve(address, Clock::now() + kAnswerTime, interrupt, addresses))) {
    return kNoSocket;
  }
  const Socket socket = Connect(addresses.get(), Clock::now() + kAnswerTime, interrupt, error);
  if (socket == kNoSocket) return kNoSocket;
  // Small writes go out at once; the write waits for their acknowledgement anyway.
  const BOOL on = TRUE;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  error.clear();
  return socket;
}

std::error_code ReceiveNow(Socket socket, uint8_t* buffer, size_t size, size_t& received) {
  received = 0;
  const int count = recv(socket, reinterpret_cast<char*>(buffer),
                         static_cast<int>(std::min<size_t>(size, INT32_MAX)), 0);
  if (count > 0) {
    received = static_cast<size_t>(count);
    return {};
  }
  if (count == 0) return NetworkError::kConnectionClosed;
  if (WSAGetLastError() == WSAEWOULDBLOCK) return {};
  return LastSocketError();
}

std::error_code SendNow(Socket socket, const char* bytes, size_t size, size_t& sent) {
  sent = 0;
  const int count = send(socket, bytes, static_cast<int>(std::min<size_t>(size, INT32_MAX)), 0);
  if (count >= 0) {
    sent = static_cast<size_t>(count);
    return {};
  }
  if (WSAGetLastError() == WSAEWOULDBLOCK) return {};
  return LastSocketError();
}

std::error_code ConnectionError(Socket socket) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
      error == 0) {
    return {};
  }
  return SocketError(error);
}

std::error_code AwaitHangUp(Socket socket, Clock::time_point deadline, PortInterrupt& interrupt) {
  shutdown(socket, SD_SEND);
  char buffer[4096];
  while (true) {
    short revents = 0;
    if (const std::error_code error = WaitFor(socket, POLLIN, deadline, interrupt, revents)) {
      return error == kCancelled ? error : std::error_code();
    }
    const int count = recv(socket, buffer, sizeof buffer, 0);
    if (count == 0) return {};
    if (count < 0) {
      const int error = WSAGetLastError();
      // A reset drops what the server had not read: it has not served every byte.
      if (error == WSAECONNRESET) return SocketError(error);
      if (error != WSAEWOULDBLOCK) return {};
    }
  }
}

void Reset(Socket socket) {
  const linger at_once{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&at_once),
             sizeof at_once);
  closesocket(socket);
}

std::error_code CloseConnection(Socket socket) {
  return closesocket(socket) == 0 ? std::error_code() : LastSocketError();
}

// Windows tells how many bytes are in flight (SIO_TCP_INFO, Windows 10 1703 on), not how many it
// still holds unsent: the writes' own counts take those as handed over. Where the system does
// not tell, nothing is counted as unacknowledged, and a raw port's bytes are confirmed by the
// server's hang-up at the close alone.
size_t UnacknowledgedBytes(Socket socket) {
  DWORD version = 0;
  TCP_INFO_v0 info{};
  DWORD returned = 0;
  if (WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
               nullptr, nullptr) != 0) {
    return 0;
  }
  return info.BytesInFlight;
}

std::error_code SocketError(int error) {
  if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN) {
    return NetworkError::kConnectionClosed;
  }
  return {error, std::system_category()};
}

ProcessId ThisProcess() {
  return 0;
}

bool OpenedIn(ProcessId) {
  return true;
}

void ClosedInChildren(Socket) {}

void NotClosedInChildren(Socket) {}

}  // namespace vantrel
