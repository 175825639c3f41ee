// The system's socket headers, which differ by platform: Winsock on Windows, BSD sockets
// elsewhere. Both name poll's events alike (POLLIN, POLLOUT, POLLHUP, POLLERR), which the
// network back-end's waits speak.
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace vantrel {

#if defined(_WIN32)
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
#endif

}  // namespace vantrel
