// The library's serial port: open a device by name, apply the line settings, write, close. The
// channel holds the state and the guards; a platform back-end (serial_port.h) makes the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "channel_error.h"
#include "line_format.h"
#include "port_interrupt.h"

namespace vantrel {

class SerialPort;
class TraceFile;

// One serial port. The library keeps one for the whole process.
//
// Any thread may call any operation at any time. The operations take turns under the channel's
// lock, each whole: a write holds it until it ends, so two writes never mix their bytes, and a
// Close (or anything else) called during a write waits for that write to end, by its deadline at
// the latest. Interrupt() alone does not wait: it ends the operation in progress. The whole
// concurrency contract, of the channel and of every back-end, is written in serial_port.h.
//
// Each operation reports success or failure; LastError() tells why the last one that failed did.
class SerialChannel {
 public:
  SerialChannel();
  // Leaves an open port open, as the system releases it at process end.
  ~SerialChannel();
  SerialChannel(const SerialChannel&) = delete;
  SerialChannel& operator=(const SerialChannel&) = delete;

  // Opens the port called port_name ("COM" and a number) for exclusive reading and writing.
  // On Linux, COMn is the device named by the environment variable VANTREL_COMn, or
  // /dev/ttyS<n-1>; a value that is a network address (rfc2217://HOST:PORT, tcp://HOST:PORT)
  // names a port that a server serves over the network (network/network_address.h). A name that is
  // no port name fails with std::errc::no_such_device, and a default device that the kernel lists
  // as an active console with ChannelError::kSystemConsole. On Windows the name goes to CreateFileA
  // unchanged. Fails on a channel that is already open, keeping the port it holds.
  bool Open(const char* port_name);
  // Opens the device at device_path, the system's own name for it (a device file on Linux, a
  // name for CreateFileA on Windows, as in Open) or a network address, otherwise as Open does.
  // On Linux a file that is not a terminal fails with
  // std::errc::inappropriate_io_control_operation (ENOTTY); the library's channel on Windows has
  // no network ports, and an address fails there with ChannelError::kNoNetworkPorts.
  bool OpenDevicePath(const char* device_path);

  // Traces the ports the channel opens from now on in the file at trace_path, appended to
  // (trace_file.h): the open, each setting, each write with its bytes, the close, each with its
  // outcome, and a network port's conversation with its server. An empty path ends the tracing
  // of later opens. The trace changes nothing of what the operations do and report. Fails,
  // keeping the trace as it was, when the file cannot be opened (an errno value says why).
  bool TraceTo(const std::string& trace_path);

  // The line settings. Each is a read-modify-write of the driver's state of its own that changes
  // only its own fields; a refused one leaves the port as it was and the channel open.
  bool SetBaudRate(uint32_t baud_rate);
  // Sets the data bits, and with them resets the framing: one stop bit, no parity bit and parity
  // checking off, as the Win32 sequence this reproduces does (set stop bits after it, not
  // before).
  bool SetByteSize(DataBits data_bits);
  bool SetParityCheck(ParityCheck check);
  // Linux has no one and a half stop bits: StopBits::kOnePointFive fails there with
  // std::errc::invalid_argument.
  bool SetStopBits(StopBits stop_bits);
  // Recommendations to the driver for its queue sizes, each keeping the other direction's size.
  // Linux has no such call: there they succeed on an open channel and change nothing.
  bool SetOutputBufferSize(uint32_t bytes);
  bool SetInputBufferSize(uint32_t bytes);

  // Hands count bytes to the driver and returns once it has sent them; zero bytes are data.
  // Fails on a short write or when the write outlasts its deadline; written, when given,
  // receives how many bytes the driver took (of a write that timed out on Linux, how many it had
  // sent). The deadline is WriteAllowance (serial_port.h, where the rule is written) at the
  // current baud rate, counted from when the write has the port (after any other thread's write
  // that it waited for). A write gives up a little before it (WriteTimeLimit) and fails with
  // std::errc::timed_out; what the driver still holds of it then is discarded, so that it does
  // not go out later ahead of the next write. The channel stays open.
  bool Write(const void* bytes, size_t count, size_t* written = nullptr);
  // Closes the port. The channel is closed afterwards also when the system reports an error;
  // on a closed channel Close does nothing and succeeds (unless an interrupt ends it).
  bool Close();

  // Ends the operation in progress, or the next one if none runs: Open, OpenDevicePath, a line
  // setting, Write or Close, which then fails with std::errc::operation_canceled. The interrupt
  // is consumed by the operation it ends. An interrupted write discards what the driver still
  // holds of it, as a timed-out write does, and its written says how many bytes the driver took;
  // an interrupted open leaves the channel closed, an interrupted Close releases the port all
  // the same. Callable from any thread and from a signal handler: it takes no lock and
  // allocates nothing. On Windows, a write of the library VNTRLK05.DLL, which keeps a synchronous
  // handle, ends by its deadline, and the interrupt ends the next operation (serial_port.h).
  void Interrupt() noexcept;

  // Whether a port is open.
  bool IsOpen() const;
  // Why the last failed operation failed, in whichever thread: errno values (generic category)
  // on Linux, Win32 error codes (system category) on Windows, std::errc::bad_file_descriptor for
  // an operation on a closed channel, std::errc::timed_out for a write that met its deadline,
  // std::errc::operation_canceled for an operation that Interrupt() ended, or a ChannelError.
  std::error_code LastError() const;

 private:
  // Runs operation, which returns an error code, under the lock and keeps the error it reports.
  // A pending interrupt ends it before it starts.
  template <typename Operation>
  bool Run(Operation&& operation);
  // Runs operation on the open port as Run does. On a closed channel it fails at once, without
  // a system call.
  template <typename Operation>
  bool OnOpenPort(Operation&& operation);
  // Opens the device at device_path; called under the lock.
  std::error_code OpenPortAt(const char* device_path);

  // Guards port_ and last_error_, and is held for the whole of each operation, a write's waits
  // included, so that the operations take turns, each whole (see serial_port.h).
  mutable std::mutex lock_;
  PortInterrupt interrupt_;           // lives as long as the channel: a signal handler may raise it
  std::unique_ptr<SerialPort> port_;  // null while the channel is closed
  std::error_code last_error_;
  std::shared_ptr<TraceFile> trace_;  // null while not tracing; shared with the traced port
};

}  // namespace vantrel
