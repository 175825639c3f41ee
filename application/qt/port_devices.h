// What the window tells of its ports (Linux): the device or network address that the library
// opens for each, and why one did not open. The library maps the ports; this asks the same
// mapping (posix/serial_port_names_posix.h).
#pragma once

#include <QString>

namespace vantrel::app {

// The device or network address behind port (1 and up), as its radio button's tooltip shows it:
// "/dev/ttyUSB0", "rfc2217://display.local:2001". A default device that is the system console,
// which the library does not open, says so: "/dev/ttyS0 (the system console, not used unless
// VANTREL_COM1 names it)".
QString PortDeviceText(int port);

// Why port did not open, from the errno that SER_OPEN left: "COM3 (/dev/ttyUSB0): Permission
// denied", or "COM3 (/dev/ttyUSB0): cannot open" when errno tells nothing.
QString OpenFailureText(int port, int error);

}  // namespace vantrel::app
