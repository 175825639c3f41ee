// The library's serial port: open a device by name, apply the line settings, write, close. The
// channel holds the state and the guards; a platform back-end (serial_port.h) makes the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <system_error>

namespace vantrel {

class SerialPort;

// One serial port. The library keeps one for the whole process; callers use it from one thread
// at a time, while every system call it makes is serialised by one process-wide lock.
// Each operation reports success or failure; LastError() tells why the last one that failed did.
class SerialChannel {
 public:
  SerialChannel();
  // Leaves an open port open, as the system releases it at process end.
  ~SerialChannel();
  SerialChannel(const SerialChannel&) = delete;
  SerialChannel& operator=(const SerialChannel&) = delete;

  // Opens the port named device_name ("COM" and a number) for exclusive reading and writing.
  // On Linux, COMn is the device named by the environment variable VANTREL_COMn, or /dev/ttyS<n-1>.
  // Fails on a channel that is already open, keeping the port it holds.
  bool Open(const char* device_name);
  // Opens a device by the system's own name for it (a device file on Linux; on Windows the name
  // goes to CreateFileA unchanged, as in Open). On Linux a file that is not a terminal fails with
  // std::errc::inappropriate_io_control_operation (ENOTTY).
  bool OpenDevice(const char* path);
  bool SetBaudRate(uint32_t baud_rate);
  // Also sets one stop bit and no parity, with parity checking off.
  bool SetByteSize(uint8_t data_bits);
  bool SetParityCheck(bool on);
  // stop_bits: 0 one, 1 one and a half, 2 two.
  bool SetStopBits(uint8_t stop_bits);
  // Recommendations to the driver for its queue sizes. Linux has no such call: there they
  // succeed on an open channel and change nothing.
  bool SetOutputBufferSize(uint32_t bytes);
  bool SetInputBufferSize(uint32_t bytes);
  // Hands every byte to the driver; zero bytes are data. Fails on a short write or when the
  // write outlasts its deadline; written, when given, receives how many bytes the driver took.
  // The deadline is twice the bytes' time on the wire at the current baud rate (10 bits a byte)
  // plus one second; a write that meets it fails with std::errc::timed_out and the channel stays
  // open.
  bool Write(const void* bytes, size_t count, size_t* written = nullptr);
  // Closes the port; succeeds on a closed channel.
  bool Close();

  bool IsOpen() const;
  // Why the last failed operation failed: errno values (generic category) on Linux, Win32 error
  // codes (system category) on Windows, std::errc::bad_file_descriptor for an operation on a
  // closed channel, std::errc::timed_out for a write that met its deadline.
  std::error_code LastError() const { return last_error_; }

 private:
  // Runs operation on the open port and keeps the error it reports. On a closed channel it fails
  // at once, without a system call.
  template <typename Operation>
  bool OnOpenPort(Operation&& operation);

  std::unique_ptr<SerialPort> port_;  // null while the channel is closed
  std::error_code last_error_;
};

}  // namespace vantrel
