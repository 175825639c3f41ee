// The library's serial port: open a device by name, apply the line settings, write, close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

namespace vantrel {

// One serial port. The library keeps one for the whole process; callers use it from one thread
// at a time, while every system call it makes is serialised by one process-wide lock.
// Each operation reports success or failure; LastError() tells why the last one failed.
class SerialChannel {
 public:
  SerialChannel();
  ~SerialChannel();  // Leaves an open port open, as the system releases it at process end.
  SerialChannel(const SerialChannel&) = delete;
  SerialChannel& operator=(const SerialChannel&) = delete;

  // device_name: "COM" and one digit. Opens it for exclusive reading and writing.
  bool Open(const char* device_name);
  bool SetBaudRate(uint32_t baud_rate);
  // Also sets one stop bit and no parity, with parity checking off.
  bool SetByteSize(uint8_t data_bits);
  bool SetParityCheck(bool on);
  // stop_bits: 0 one, 1 one and a half, 2 two.
  bool SetStopBits(uint8_t stop_bits);
  // Recommendations to the driver for its queue sizes.
  bool SetOutputBufferSize(uint32_t bytes);
  bool SetInputBufferSize(uint32_t bytes);
  // Hands every byte to the driver; zero bytes are data. Fails on a short write or when the
  // write outlasts its deadline; written, when given, receives how many bytes the driver took.
  bool Write(const void* bytes, size_t count, size_t* written = nullptr);
  // Closes the port; succeeds on a closed channel.
  bool Close();

  bool IsOpen() const;
  std::error_code LastError() const { return last_error_; }

 private:
  struct Port;
  Port* port_ = nullptr;
  std::error_code last_error_;
};

}  // namespace vantrel
