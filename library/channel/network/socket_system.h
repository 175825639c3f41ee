// The system's socket headers, which differ by platform: Winsock on Windows, BSD sockets
// elsewhere, with the name lookup's (getaddrinfo). Both name poll's events alike (POLLIN, POLLOUT,
// POLLHUP, POLLERR), which the network back-end's waits speak.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <poll.h>
#endif

namespace vantrel {

// A socket, and what a thread raises to end another's wait: an event on Windows, an eventfd
// elsewhere.
#if defined(_WIN32)
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
using SignalHandle = HANDLE;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
using SignalHandle = int;
#endif

}  // namespace vantrel
