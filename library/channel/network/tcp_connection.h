// The TCP side of the network back-end: waits that end at the channel's interrupt, the
// connection to a port server and its end, each step bounded in time, and what a socket tells.
// The system calls are the platform's: posix/tcp_connection_posix.cpp (BSD sockets) or
// win32/tcp_connection_win32.cpp (Winsock), one of them built.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "network/network_address.h"
#include "network/socket_system.h"

namespace vantrel {

class PortInterrupt;

using Clock = std::chrono::steady_clock;

// How long the host and the server have for each answer: the name lookup, the connection, the
// Telnet negotiation and every COM port request.
inline constexpr auto kAnswerTime = std::chrono::seconds(5);

// Waits until socket has one of events (or an error or a hang-up), until deadline, or until an
// interrupt is asked for, whichever comes first. Returns empty with the socket's events in
// revents, kTimedOut, kCancelled (the interrupt taken), or the system's error.
std::error_code WaitFor(Socket socket, short events, Clock::time_point deadline,
                        PortInterrupt& interrupt, short& revents);

// Looks up the host of address, then connects to the first of its addresses that accepts,
// within kAnswerTime each. Returns the connected socket (non-blocking, without delay for small
// writes, not inherited by programs this one starts), or kNoSocket with error: kHostNotFound,
// kNoAnswer, the last address's refusal, or kCancelled at an interrupt.
Socket ConnectTo(const NetworkAddress& address, PortInterrupt& interrupt, std::error_code& error);

// Takes what socket holds now, up to size bytes, without waiting. Returns empty with received
// set (0 when nothing has come yet), NetworkError::kConnectionClosed once the server has ended
// or reset the connection, or the system's error.
std::error_code ReceiveNow(Socket socket, uint8_t* buffer, size_t size, size_t& received);

// Hands up to size bytes to socket without waiting. Returns empty with sent set (0 when the
// socket has no room now), kConnectionClosed when the server has gone, or the system's error.
std::error_code SendNow(Socket socket, const char* bytes, size_t size, size_t& sent);

// The error the connection has met, such as a reset by the server, or empty.
std::error_code ConnectionError(Socket socket);

// Ends the sending side of socket, then reads what the server still sends until it hangs up in
// turn, until deadline, or until an interrupt: what is read is dropped, so that nothing unread
// turns the close into a reset. Returns kCancelled when an interrupt ended the wait,
// NetworkError::kConnectionClosed when the server reset the connection (dropping what it had not
// read), kTimedOut (Windows only) when the server did not hang up by deadline and the system does
// not show that it acknowledged the end of the sending side (so every byte before it), nothing
// otherwise. On Linux a write has waited until every byte was acknowledged already. The socket
// stays open.
std::error_code AwaitHangUp(Socket socket, Clock::time_point deadline, PortInterrupt& interrupt);

// Closes socket at once with a reset: what it still holds for the server is dropped, not sent.
void Reset(Socket socket);

// Closes socket. Returns the system's error.
std::error_code CloseConnection(Socket socket);

// How many bytes socket has sent that the server has not acknowledged yet, as far as the system
// tells (posix: everything it holds; Windows: what is in flight, where the system says so, 0
// where it does not).
size_t UnacknowledgedBytes(Socket socket);

// The error of a failed socket call, by the system's code (errno, or WSAGetLastError): the
// errors with which a socket tells that the server has gone are NetworkError::kConnectionClosed,
// the others the system's own.
std::error_code SocketError(int error);

// A forked child must not keep a connection up (posix/port_descriptors.h): the connection's
// process, which alone uses it; a socket a forked child closes at once, and takes off that list
// before its close. Windows forks no children: every process is where its sockets were opened.
using ProcessId = long;
ProcessId ThisProcess();
bool OpenedIn(ProcessId opener);
void ClosedInChildren(Socket socket);
void NotClosedInChildren(Socket socket);

}  // namespace vantrel
