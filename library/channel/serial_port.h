// The back-end side of the serial channel: one open port, as each back-end reaches it. The
// channel (serial_channel.h) keeps the state and the guards, and chooses the back-end for a
// device path in one place: a network address goes to the network back-end (network/), anything
// else to the platform's device back-end (posix/ or win32/). A back-end knows only itself; the
// build adds the files of the platform's.
//
// The concurrency contract of the channel and of every port, written here once:
//
// - One operation at a time. The channel calls a port's operations one at a time, each under the
//   channel's own mutex (SerialChannel::lock_), from whichever thread called the channel; a Close
//   waits there for the operation in progress like any other operation. A port has no lock of
//   its own, and nothing but an interrupt (below) reaches it while an operation runs.
//
// - One call into the serial driver at a time, in the whole process. No two calls into the
//   serial driver may overlap anywhere in the process, even on different channels, so the local
//   back-ends make each of their driver calls under one process-wide system-call lock, for the
//   whole call (a write's wait for room included): SystemCallLock in posix/serial_port_posix.cpp
//   (ttys and pseudo-terminals) and g_system_call_lock in win32/serial_port_win32.cpp, each
//   taken by that file's Guarded. The network back-end makes socket calls, which that rule does
//   not cover: it takes no process-wide lock, and its calls may overlap those of other channels.
//
// - The interrupt. SerialChannel::Interrupt(), from any thread or from a signal handler, raises
//   the channel's PortInterrupt (port_interrupt.h) and signals its wake; it takes no lock and
//   allocates nothing. It ends the operation in progress, or the next operation if none runs,
//   which fails with std::errc::operation_canceled, and is consumed by the operation it ends: the
//   channel takes a pending interrupt before each operation, and a port's waits wake on it and
//   take it. An interrupt that comes after the operation in progress has done its last wait ends
//   the next one. An interrupted write discards what the driver still holds of it, as a
//   timed-out write does, and reports how many bytes the driver took: the posix port flushes
//   the driver's output (tcflush), the Win32 port purges the driver's output queue (PurgeComm),
//   the network port cuts the connection, as it does for any operation that an interrupt ends
//   midway (its conversation with the server is out of step then). An interrupted Close still
//   releases the port.
//
//   The wake is what every wait of a port waits on besides its own descriptors or handles
//   (port_wake.h), made by the channel at its first open and kept for its whole life, so that no
//   signal handler or other thread signals a wake that is gone: an eventfd on Linux, an event on
//   Windows. On Linux every wait of the posix port (for room in the driver, for the driver to
//   send) and of the network port (the name lookup, the connection, every answer and
//   acknowledgement) polls it. On Windows every wait of the network port waits on it with its
//   socket's event (WSAEventSelect) or the name lookup's, and the command line's COM port writes
//   with overlapped I/O and waits on it with the write's event, cancelling the write
//   (CancelIoEx) when it wakes; the library VNTRLK05.DLL writes with one synchronous WriteFile,
//   which its write time-out alone ends, and offers its callers no interrupt
//   (win32/device_access_win32.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "line_format.h"
#include "port_interrupt.h"

namespace vantrel {

// An open port. Every operation makes the platform's calls for it and returns the error they
// reported, empty on success; none is called once Close has been. The operations follow the
// contract above: the channel calls them one at a time, and every wait of an operation ends at
// the operation's time limit or at an interrupt, whatever the device does.
//
// Destroying a port releases nothing of the system's: only Close does, so that a port the
// library leaves open stays open until the process ends.
class SerialPort {
 public:
  SerialPort() = default;
  virtual ~SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Each line setting is a read-modify-write of the driver's state of its own, changing only
  // the fields of that setting.
  virtual std::error_code SetBaudRate(uint32_t baud_rate) = 0;
  // Also one stop bit, no parity bit and parity checking off.
  virtual std::error_code SetByteSize(DataBits data_bits) = 0;
  virtual std::error_code SetParityCheck(ParityCheck check) = 0;
  virtual std::error_code SetStopBits(StopBits stop_bits) = 0;
  virtual std::error_code SetOutputBufferSize(uint32_t bytes) = 0;
  virtual std::error_code SetInputBufferSize(uint32_t bytes) = 0;
  // Hands count bytes to the driver, given up at WriteTimeLimit for the rate the port runs at or
  // at an interrupt; written receives how many it took, also when the write fails.
  virtual std::error_code Write(const void* bytes, size_t count, size_t& written) = 0;
  // Releases the port; it is released also when the result is an error.
  virtual std::error_code Close() = 0;
};

// The platform's device back-end: opens the device at device_path for exclusive reading and
// writing. The port's waits end at interrupt, which must outlive the port. Returns the open
// port, or null with error saying why. posix/serial_port_posix.cpp and
// win32/serial_port_win32.cpp define it; the network back-end's open is network/network_port.h's.
std::unique_ptr<SerialPort> OpenDevicePort(const char* device_path, PortInterrupt& interrupt,
                                           std::error_code& error);

// The device path that a port name ("COM" and a number) stands for on this platform (defined in
// posix/serial_port_names_posix.cpp and win32/serial_port_names_win32.cpp). When there is none
// to open, returns "" with error saying why: std::errc::no_such_device when port_name names no
// port, ChannelError::kSystemConsole (channel_error.h) for a default device that is the
// system's console.
std::string DevicePathForPortName(const char* port_name, std::error_code& error);

// The time count bytes take on the wire at baud_rate, 10 bits a byte, rounded up.
std::chrono::milliseconds WireTime(size_t count, uint32_t baud_rate);

// How long a write of count bytes may take at baud_rate: twice its time on the wire, plus one
// second for the driver and the device to get going. No write takes longer; baud_rate is never
// 0 (a back-end that cannot tell the rate uses kFallbackBaudRate).
std::chrono::milliseconds WriteAllowance(size_t count, uint32_t baud_rate);

// When a back-end gives a write of count bytes up, counted from the write's start: short of its
// WriteAllowance by enough that the system's late wake-ups (the timer slack of a long wait, a
// busy machine, the Windows timer tick) do not carry the write past it, but never within the
// first second. A write that has not ended by then fails with std::errc::timed_out, and the
// back-end discards what the driver still holds of it, so that the rest does not go out later
// ahead of the next write.
std::chrono::milliseconds WriteTimeLimit(size_t count, uint32_t baud_rate);

// The rate that bounds a write when a back-end cannot tell the port's own (a device whose rate
// cannot be read, a raw network port before SetBaudRate): below the lowest rate the library
// sets, so that such a write still gets time enough.
inline constexpr uint32_t kFallbackBaudRate = 300;

// The errors with which an operation ends at its time limit and at an interrupt.
inline const std::error_code kTimedOut = std::make_error_code(std::errc::timed_out);
inline const std::error_code kCancelled = std::make_error_code(std::errc::operation_canceled);

// An errno value as the error code that the posix and network back-ends report.
inline std::error_code Errno(int error) {
  return {error, std::generic_category()};
}

}  // namespace vantrel
