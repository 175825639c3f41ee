// The serial port channel on Windows, through the Win32 communications functions.
#include <windows.h>

#include <utility>

#include "serial_channel.h"

namespace vantrel {

struct SerialChannel::Port {
  HANDLE handle;
  // The port's time-outs before the channel first bounded a write, put back at close.
  COMMTIMEOUTS previous_timeouts;
  bool timeouts_changed;
};

namespace {

// No two of the channel's system calls overlap, in whatever thread they are made.
SRWLOCK g_system_call_lock = SRWLOCK_INIT;

// Makes one system call under the process-wide lock, with the system's error boxes off, and
// returns the last-error code it left: 0 means success whatever the call returned.
template <typename Call>
DWORD Guarded(Call&& call) {
  AcquireSRWLockExclusive(&g_system_call_lock);
  const UINT previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetLastError(0);
  call();
  const DWORD error = GetLastError();
  SetErrorMode(previous_mode);
  ReleaseSRWLockExclusive(&g_system_call_lock);
  return error;
}

std::error_code Win32Error(DWORD error) {
  return {static_cast<int>(error), std::system_category()};
}

std::error_code ClosedChannel() {
  return std::make_error_code(std::errc::bad_file_descriptor);
}

// One read-modify-write of the port's DCB: the whole block as the driver reports it, with only
// this setting's fields changed.
template <typename Change>
std::error_code ChangeState(HANDLE handle, Change&& change) {
  DCB state{};
  state.DCBlength = sizeof state;
  if (DWORD error = Guarded([&] { GetCommState(handle, &state); })) return Win32Error(error);
  change(state);
  if (DWORD error = Guarded([&] { SetCommState(handle, &state); })) return Win32Error(error);
  return {};
}

// Write time-outs that bound a write of count bytes to twice its time on the wire at 10 bits a
// byte, plus one second: the same deadline as on Linux. The whole bound goes into the constant,
// since the time-outs are set again before every write.
void BoundWrite(COMMTIMEOUTS& timeouts, size_t count, DWORD baud_rate) {
  const ULONGLONG wire_ms = (ULONGLONG{count} * 10 * 1000 + baud_rate - 1) / baud_rate;
  const ULONGLONG total_ms = 2 * wire_ms + 1000;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant =
      total_ms < MAXDWORD ? static_cast<DWORD>(total_ms) : MAXDWORD;
}

}  // namespace

SerialChannel::SerialChannel() = default;

SerialChannel::~SerialChannel() {
  delete port_;
}

bool SerialChannel::Open(const char* device_name) {
  return OpenDevice(device_name);
}

bool SerialChannel::OpenDevice(const char* path) {
  if (port_ != nullptr) {
    last_error_ = std::make_error_code(std::errc::device_or_resource_busy);
    return false;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  // Share mode 0: a port that any handle holds cannot be opened again. Not overlapped: every
  // later call on the handle is synchronous.
  const DWORD error = Guarded([&] {
    handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  // The handle alone decides: OPEN_ALWAYS leaves ERROR_ALREADY_EXISTS behind on success.
  if (handle == INVALID_HANDLE_VALUE) {
    last_error_ = Win32Error(error);
    return false;
  }
  port_ = new Port{handle, {}, false};
  return true;
}

bool SerialChannel::SetBaudRate(uint32_t baud_rate) {
  if (port_ == nullptr) return last_error_ = ClosedChannel(), false;
  last_error_ = ChangeState(port_->handle, [&](DCB& state) { state.BaudRate = baud_rate; });
  return !last_error_;
}

bool SerialChannel::SetByteSize(uint8_t data_bits) {
  if (port_ == nullptr) return last_error_ = ClosedChannel(), false;
  last_error_ = ChangeState(port_->handle, [&](DCB& state) {
    state.ByteSize = data_bits;
    state.StopBits = ONESTOPBIT;
    state.fParity = FALSE;
    state.Parity = NOPARITY;
  });
  return !last_error_;
}

bool SerialChannel::SetParityCheck(bool on) {
  if (port_ == nullptr) return last_error_ = ClosedChannel(), false;
  last_error_ = ChangeState(port_->handle, [&](DCB& state) { state.fParity = on ? TRUE : FALSE; });
  return !last_error_;
}

bool SerialChannel::SetStopBits(uint8_t stop_bits) {
  if (port_ == nullptr) return last_error_ = ClosedChannel(), false;
  last_error_ = ChangeState(port_->handle, [&](DCB& state) { state.StopBits = stop_bits; });
  return !last_error_;
}

bool SerialChannel::SetOutputBufferSize(uint32_t bytes) {
  if (port_ == nullptr) return last_error_ = ClosedChannel(), false;
  COMMPROP properties{};
  if (DWORD error = Guarded([&] { GetCommProperties(port_->handle, &properties); })) {
    return last_error_ = Win32Error(error), false;
  }
  if (DWORD error =
          Guarded([&] { SetupComm(port_->handle, properties.dwCurrentRxQueue, bytes); })) {
    return last_error_ = Win32Error(error), false;
  }
  return true;
}

bool SerialChannel::SetInputBufferSize(uint32_t bytes) {
  if (port_ == nullptr) return last_error_ = ClosedChannel(), false;
  COMMPROP properties{};
  if (DWORD error = Guarded([&] { GetCommProperties(port_->handle, &properties); })) {
    return last_error_ = Win32Error(error), false;
  }
  if (DWORD error =
          Guarded([&] { SetupComm(port_->handle, bytes, properties.dwCurrentTxQueue); })) {
    return last_error_ = Win32Error(error), false;
  }
  return true;
}

bool SerialChannel::Write(const void* bytes, size_t count, size_t* written) {
  if (written != nullptr) *written = 0;
  if (port_ == nullptr) return last_error_ = ClosedChannel(), false;
  if (count > MAXDWORD)
    return last_error_ = std::make_error_code(std::errc::value_too_large), false;
  Port& port = *port_;

  // Bound the write through the driver's write time-outs, at the rate the port runs at now. A
  // device that has no comm state (no serial port) gets no time-outs and is written as it is.
  DCB state{};
  state.DCBlength = sizeof state;
  COMMTIMEOUTS timeouts{};
  if (Guarded([&] { GetCommState(port.handle, &state); }) == 0 && state.BaudRate != 0 &&
      Guarded([&] { GetCommTimeouts(port.handle, &timeouts); }) == 0) {
    if (!port.timeouts_changed) port.previous_timeouts = timeouts;
    BoundWrite(timeouts, count, state.BaudRate);
    if (Guarded([&] { SetCommTimeouts(port.handle, &timeouts); }) == 0) {
      port.timeouts_changed = true;
    }
  }

  DWORD taken = 0;
  const DWORD error =
      Guarded([&] { WriteFile(port.handle, bytes, static_cast<DWORD>(count), &taken, nullptr); });
  if (written != nullptr) *written = taken;
  if (error == ERROR_SEM_TIMEOUT || error == WAIT_TIMEOUT || (error == 0 && taken != count)) {
    // A write time-out ends the write with what the driver took so far.
    return last_error_ = std::make_error_code(std::errc::timed_out), false;
  }
  if (error != 0) return last_error_ = Win32Error(error), false;
  return true;
}

bool SerialChannel::Close() {
  if (port_ == nullptr) return true;
  const Port port = *port_;
  delete std::exchange(port_, nullptr);
  if (port.timeouts_changed) {
    COMMTIMEOUTS previous = port.previous_timeouts;
    Guarded([&] { SetCommTimeouts(port.handle, &previous); });
  }
  if (DWORD error = Guarded([&] { CloseHandle(port.handle); })) {
    return last_error_ = Win32Error(error), false;
  }
  return true;
}

bool SerialChannel::IsOpen() const {
  return port_ != nullptr;
}

}  // namespace vantrel
