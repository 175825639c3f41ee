// The serial channel's state, its guards and the choice of back-end, the same on every platform:
// the back-end files hold the system calls.
#include "serial_channel.h"

#include <string>
#include <utility>

#include "network/network_address.h"
#include "network/network_port.h"
#include "serial_port.h"
#include "trace_file.h"
#include "traced_port.h"

namespace vantrel {
namespace {

// The one place that chooses a back-end, by the device path alone: a network address goes to the
// network back-end, anything else to the platform's device back-end. The network back-end tells
// observer, when there is one, of its conversation.
std::unique_ptr<SerialPort> OpenChosenPort(const char* device_path, PortInterrupt& interrupt,
                                           PortObserver* observer, std::error_code& error) {
  if (device_path != nullptr && IsNetworkAddress(device_path)) {
    return OpenNetworkPort(device_path, interrupt, observer, error);
  }
  return OpenDevicePort(device_path, interrupt, error);
}

// Opens the chosen port, and with a trace wraps it in the trace back-end (traced_port.h).
std::unique_ptr<SerialPort> OpenPort(const char* device_path, PortInterrupt& interrupt,
                                     const std::shared_ptr<TraceFile>& trace,
                                     std::error_code& error) {
  if (trace == nullptr) return OpenChosenPort(device_path, interrupt, nullptr, error);
  NoteOpening(*trace, device_path == nullptr ? "(none)" : device_path);
  std::unique_ptr<SerialPort> port = OpenChosenPort(device_path, interrupt, trace.get(), error);
  NoteOpened(*trace, port == nullptr ? error : std::error_code());
  return port == nullptr ? nullptr : TracedPort(std::move(port), trace);
}

}  // namespace

SerialChannel::SerialChannel() = default;

// The port object goes, the system's port stays open: the system releases it at process end. The
// interrupt's wake goes with the channel.
SerialChannel::~SerialChannel() = default;

template <typename Operation>
bool SerialChannel::Run(Operation&& operation) {
  const std::lock_guard<std::mutex> hold(lock_);
  const bool interrupted = interrupt_.Take();
  if (interrupted && trace_ != nullptr)
    trace_->Note("interrupt: the operation fails before it starts");
  const std::error_code error = interrupted ? kCancelled : operation();
  if (error) {
    last_error_ = error;
    return false;
  }
  return true;
}

template <typename Operation>
bool SerialChannel::OnOpenPort(Operation&& operation) {
  return Run([&] {
    if (port_ == nullptr) return std::make_error_code(std::errc::bad_file_descriptor);
    return operation(*port_);
  });
}

std::error_code SerialChannel::OpenPortAt(const char* device_path) {
  if (port_ != nullptr) return std::make_error_code(std::errc::device_or_resource_busy);
  // The wake is made once and kept for the channel's life: a signal handler may write to it.
  if (const std::error_code error = interrupt_.MakeWake()) return error;
  std::error_code error;
  port_ = OpenPort(device_path, interrupt_, trace_, error);
  return port_ == nullptr ? error : std::error_code();
}

bool SerialChannel::Open(const char* port_name) {
  return Run([&] {
    std::error_code error;
    const std::string device_path = DevicePathForPortName(port_name, error);
    return error ? error : OpenPortAt(device_path.c_str());
  });
}

bool SerialChannel::OpenDevicePath(const char* device_path) {
  return Run([&] { return OpenPortAt(device_path); });
}

bool SerialChannel::TraceTo(const std::string& trace_path) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (trace_path.empty()) {
    trace_ = nullptr;
    return true;
  }
  std::error_code error;
  std::unique_ptr<TraceFile> trace = TraceFile::Open(trace_path, error);
  if (trace == nullptr) {
    last_error_ = error;
    return false;
  }
  trace_ = std::move(trace);
  return true;
}

bool SerialChannel::SetBaudRate(uint32_t baud_rate) {
  return OnOpenPort([&](SerialPort& port) { return port.SetBaudRate(baud_rate); });
}

bool SerialChannel::SetByteSize(DataBits data_bits) {
  return OnOpenPort([&](SerialPort& port) { return port.SetByteSize(data_bits); });
}

bool SerialChannel::SetParityCheck(ParityCheck check) {
  return OnOpenPort([&](SerialPort& port) { return port.SetParityCheck(check); });
}

bool SerialChannel::SetStopBits(StopBits stop_bits) {
  return OnOpenPort([&](SerialPort& port) { return port.SetStopBits(stop_bits); });
}

bool SerialChannel::SetOutputBufferSize(uint32_t bytes) {
  return OnOpenPort([&](SerialPort& port) { return port.SetOutputBufferSize(bytes); });
}

bool SerialChannel::SetInputBufferSize(uint32_t bytes) {
  return OnOpenPort([&](SerialPort& port) { return port.SetInputBufferSize(bytes); });
}

bool SerialChannel::Write(const void* bytes, size_t count, size_t* written) {
  size_t taken = 0;
  const bool ok = OnOpenPort([&](SerialPort& port) { return port.Write(bytes, count, taken); });
  if (written != nullptr) *written = taken;
  return ok;
}

bool SerialChannel::Close() {
  const std::lock_guard<std::mutex> hold(lock_);
  // Closing a closed channel is no operation: it succeeds, and leaves an interrupt for the next.
  if (port_ == nullptr) return true;
  // The channel is closed from here on, whatever the port's close reports. A pending interrupt
  // is left to the close's waits, which it cuts short; the port is released anyway.
  const std::unique_ptr<SerialPort> port = std::move(port_);
  std::error_code error = port->Close();
  if (interrupt_.Take() && !error) {
    if (trace_ != nullptr) trace_->Note("interrupt: the close fails, the port is released");
    error = kCancelled;
  }
  if (error) {
    last_error_ = error;
    return false;
  }
  return true;
}

void SerialChannel::Interrupt() noexcept {
  interrupt_.Request();
}

bool SerialChannel::IsOpen() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return port_ != nullptr;
}

std::error_code SerialChannel::LastError() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return last_error_;
}

}  // namespace vantrel
