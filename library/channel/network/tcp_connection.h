// The TCP side of the network back-end: waits that end at the channel's interrupt, the
// connection to a port server and its end, each step bounded in time, and what a socket tells.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <system_error>

#include "network/network_address.h"

namespace vantrel {

class PortInterrupt;

using Clock = std::chrono::steady_clock;

// How long the host and the server have for each answer: the name lookup, the connection, the
// Telnet negotiation and every COM port request.
inline constexpr auto kAnswerTime = std::chrono::seconds(5);

// Waits until fd has one of events (or an error or a hang-up), until deadline, or until an
// interrupt is asked for, whichever comes first. Returns empty with fd's events in revents,
// kTimedOut, kCancelled (the interrupt taken), or poll's error.
std::error_code WaitFor(int fd, short events, Clock::time_point deadline, PortInterrupt& interrupt,
                        short& revents);

// Looks up the host of address, then connects to the first of its addresses that accepts,
// within kAnswerTime each. Returns the connected socket (non-blocking, without delay for small
// writes), or -1 with error: kHostNotFound, kNoAnswer, the last address's refusal (an errno
// value), or kCancelled at an interrupt.
int ConnectTo(const NetworkAddress& address, PortInterrupt& interrupt, std::error_code& error);

// Ends the sending side of socket, then reads what the server still sends until it hangs up in
// turn, until deadline, or until an interrupt: what is read is dropped, so that nothing unread
// turns the close into a reset. Returns kCancelled when an interrupt ended the wait,
// NetworkError::kConnectionClosed when the server reset the connection (dropping what it had not
// read), nothing otherwise. The socket stays open.
std::error_code AwaitHangUp(int socket, Clock::time_point deadline, PortInterrupt& interrupt);

// Closes socket at once with a reset: what it still holds for the server is dropped, not sent.
void Reset(int socket);

// How many bytes socket has sent that the server has not acknowledged yet.
size_t UnacknowledgedBytes(int socket);

// The error of a failed socket call: the errors with which a socket tells that the server has
// gone are NetworkError::kConnectionClosed, the others their errno values.
std::error_code SocketError(int error);

}  // namespace vantrel
