// The system's object behind the interrupt's wake (port_interrupt.h), which every wait of a port
// includes. Its type differs by platform, as a socket's does (network/socket_system.h): an
// eventfd's descriptor on Linux, polled for POLLIN with the wait's own descriptors; an event's
// handle on Windows, waited on with the wait's own handles (WaitForMultipleObjects).
#pragma once

namespace vantrel {

#if defined(_WIN32)
using PortWake = void*;  // a HANDLE, named without <windows.h>
inline constexpr PortWake kNoWake = nullptr;
#else
using PortWake = int;
inline constexpr PortWake kNoWake = -1;
#endif

}  // namespace vantrel
