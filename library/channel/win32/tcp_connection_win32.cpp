// The TCP side of the network back-end on Windows (tcp_connection.h), through Winsock. Every wait
// waits on an event of its own together with the interrupt's (port_interrupt.h): the socket's
// events reach it through WSAEventSelect, a name lookup's end through the lookup's thread
// (name_lookup.h).

// The headers declare SIO_TCP_INFO for Windows 10 1703 on; the program asks for it at run time
// and does without where the system refuses it.
#define NTDDI_VERSION 0x0A000003  // NTDDI_WIN10_RS2
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which it needs.
#include <mstcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "network/name_lookup.h"
#include "network/tcp_connection.h"
#include "port_interrupt.h"
#include "serial_port.h"

namespace vantrel {
namespace {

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

// What the system tells of the connection (SIO_TCP_INFO, Windows 10 1703 on), or false where it
// does not (older systems, Wine).
bool TcpInfo(Socket socket, TCP_INFO_v0& info) {
  DWORD version = 0;
  DWORD returned = 0;
  return WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
                  nullptr, nullptr) == 0;
}

// The milliseconds from now until deadline, for a wait of the system's: 0 once it has passed,
// rounded up, never INFINITE.
DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// Waits until ready is signalled, until deadline, or until an interrupt is taken. Returns
// empty, kTimedOut, kCancelled, or the system's error.
std::error_code WaitWithInterrupt(HANDLE ready, Clock::time_point deadline,
                                  PortInterrupt& interrupt) {
  HANDLE waits[] = {ready, interrupt.wake()};
  const DWORD count = waits[1] == kNoWake ? 1 : 2;
  while (true) {
    if (interrupt.Take()) return kCancelled;
    const DWORD woken = WaitForMultipleObjects(count, waits, FALSE, MillisecondsUntil(deadline));
    if (woken == WAIT_OBJECT_0) return {};
    if (woken == WAIT_TIMEOUT) return kTimedOut;
    if (woken == WAIT_FAILED) return {static_cast<int>(GetLastError()), std::system_category()};
    // The interrupt's wake: taken at the top, or left over from one already taken.
  }
}

// What socket has of events now, without waiting: true with revents set when it has any. select
// rather than WSAPoll: before Windows 10 2004, WSAPoll did not report a connection that failed.
bool EventsNow(Socket socket, short events, short& revents, std::error_code& error) {
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  if ((events & POLLIN) != 0) FD_SET(socket, &readable);
  if ((events & POLLOUT) != 0) FD_SET(socket, &writable);
  FD_SET(socket, &failed);  // a connection that failed
  timeval now{0, 0};
  const int ready = select(0, &readable, &writable, &failed, &now);
  if (ready == SOCKET_ERROR) {
    error = LastSocketError();
    return false;
  }
  // A socket whose server has gone is readable: the receive that follows tells.
  revents = static_cast<short>((FD_ISSET(socket, &readable) ? POLLIN : 0) |
                               (FD_ISSET(socket, &writable) ? POLLOUT : 0) |
                               (FD_ISSET(socket, &failed) ? POLLERR : 0));
  return ready > 0;
}

// Connects to the first of the addresses that accepts, all within deadline. Returns the
// connected socket (non-blocking), or kNoSocket with error: the last address's refusal, or
// kNoAnswer.
Socket Connect(const addrinfo* addresses, Clock::time_point deadline, PortInterrupt& interrupt,
               std::error_code& error) {
  error = NetworkError::kHostNotFound;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    // Not inherited: a program this one starts must not keep the connection up.
    const Socket socket = WSASocketW(address->ai_family, address->ai_socktype, address->ai_protocol,
                                     nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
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

// The socket's events set an event of this wait's own (WSAEventSelect), which is waited on
// together with the interrupt's. The socket is looked at each time that event is set, and once
// before the first wait: an event record is made anew by WSAEventSelect, and a state that came
// before it (data already there, room already made) need not be recorded again.
std::error_code WaitFor(Socket socket, short events, Clock::time_point deadline,
                        PortInterrupt& interrupt, short& revents) {
  const WSAEVENT changed = WSACreateEvent();
  if (changed == WSA_INVALID_EVENT) return LastSocketError();
  long network_events = FD_CLOSE;
  if ((events & POLLIN) != 0) network_events |= FD_READ;
  if ((events & POLLOUT) != 0) network_events |= FD_WRITE | FD_CONNECT;
  std::error_code error;
  if (WSAEventSelect(socket, changed, network_events) != 0) {
    error = LastSocketError();
  } else {
    while (true) {
      // An interrupt asked for ends the wait before the socket is looked at, as on Linux, so
      // that a socket that is always ready does not hide it.
      if (interrupt.Take()) {
        error = kCancelled;
        break;
      }
      if (EventsNow(socket, events, revents, error) || error) break;
      if ((error = WaitWithInterrupt(changed, deadline, interrupt))) break;
      WSANETWORKEVENTS recorded;
      WSAEnumNetworkEvents(socket, changed, &recorded);  // empties the record, resets the event
    }
    // The socket stays non-blocking without the event.
    WSAEventSelect(socket, nullptr, 0);
  }
  WSACloseEvent(changed);
  return error;
}

Socket ConnectTo(const NetworkAddress& address, PortInterrupt& interrupt, std::error_code& error) {
  if ((error = StartWinsock())) return kNoSocket;
  AddressList addresses;
  if ((error = LookUpHost(address, Clock::now() + kAnswerTime, interrupt, addresses))) {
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

Receipt ReceiveOnce(Socket socket, uint8_t* buffer, size_t size, size_t& received, int& error) {
  const int count = recv(socket, reinterpret_cast<char*>(buffer),
                         static_cast<int>(std::min<size_t>(size, INT32_MAX)), 0);
  if (count > 0) {
    received = static_cast<size_t>(count);
    return Receipt::kBytes;
  }
  if (count == 0) return Receipt::kEnd;
  error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return Receipt::kNothingYet;
  return error == WSAECONNRESET ? Receipt::kReset : Receipt::kFailed;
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

// The connection's end is acknowledged once it has gone on from FIN_WAIT_1.
bool EndAcknowledged(Socket socket) {
  TCP_INFO_v0 info{};
  return TcpInfo(socket, info) &&
         (info.State == TCPSTATE_FIN_WAIT_2 || info.State == TCPSTATE_TIME_WAIT);
}

void EndSending(Socket socket) {
  shutdown(socket, SD_SEND);
}

LookupSignal::LookupSignal() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  if (handle_ == nullptr) error_ = {static_cast<int>(GetLastError()), std::system_category()};
}

LookupSignal::~LookupSignal() {
  if (handle_ != nullptr) CloseHandle(handle_);
}

void LookupSignal::Raise() {
  SetEvent(handle_);
}

std::error_code LookupSignal::Wait(Clock::time_point deadline, PortInterrupt& interrupt) {
  return WaitWithInterrupt(handle_, deadline, interrupt);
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
  TCP_INFO_v0 info{};
  return TcpInfo(socket, info) ? info.BytesInFlight : 0;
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
