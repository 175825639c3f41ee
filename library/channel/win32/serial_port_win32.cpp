// The device back-end on Windows: a serial port through the Win32 communications functions.
#include <windows.h>

#include "serial_port.h"
#include "win32/device_access_win32.h"

namespace vantrel {
namespace {

// Guards the serial driver: no two calls into it overlap anywhere in the process, even on
// different channels (the contract in serial_port.h). Held for the whole of each call.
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

// The channel's stop bits are the DCB's codes.
static_assert(static_cast<BYTE>(StopBits::kOne) == ONESTOPBIT &&
              static_cast<BYTE>(StopBits::kOnePointFive) == ONE5STOPBITS &&
              static_cast<BYTE>(StopBits::kTwo) == TWOSTOPBITS);

std::error_code Win32Error(DWORD error) {
  return {static_cast<int>(error), std::system_category()};
}

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort(HANDLE handle, PortInterrupt& interrupt)
      : handle_(handle), interrupt_(interrupt) {}

  std::error_code SetBaudRate(uint32_t baud_rate) override {
    return ChangeState([&](DCB& state) { state.BaudRate = baud_rate; });
  }

  std::error_code SetByteSize(DataBits data_bits) override {
    return ChangeState([&](DCB& state) {
      state.ByteSize = static_cast<BYTE>(data_bits);
      state.StopBits = ONESTOPBIT;
      state.fParity = FALSE;
      state.Parity = NOPARITY;
    });
  }

  std::error_code SetParityCheck(ParityCheck check) override {
    return ChangeState(
        [&](DCB& state) { state.fParity = check == ParityCheck::kOn ? TRUE : FALSE; });
  }

  std::error_code SetStopBits(StopBits stop_bits) override {
    return ChangeState([&](DCB& state) { state.StopBits = static_cast<BYTE>(stop_bits); });
  }

  std::error_code SetOutputBufferSize(uint32_t bytes) override {
    return SetupQueues([&](const COMMPROP& now) { return Queues{now.dwCurrentRxQueue, bytes}; });
  }

  std::error_code SetInputBufferSize(uint32_t bytes) override {
    return SetupQueues([&](const COMMPROP& now) { return Queues{bytes, now.dwCurrentTxQueue}; });
  }

  std::error_code Write(const void* bytes, size_t count, size_t& written) override;

  std::error_code Close() override {
    if (timeouts_changed_) {
      Guarded([&] { SetCommTimeouts(handle_, &previous_timeouts_); });
    }
    if (DWORD error = Guarded([&] { CloseHandle(handle_); })) return Win32Error(error);
    return {};
  }

 private:
  struct Queues {
    DWORD input;
    DWORD output;
  };

  // One read-modify-write of the port's DCB: the whole block as the driver reports it, with only
  // this setting's fields changed.
  template <typename Change>
  std::error_code ChangeState(Change&& change) {
    DCB state{};
    state.DCBlength = sizeof state;
    if (DWORD error = Guarded([&] { GetCommState(handle_, &state); })) return Win32Error(error);
    change(state);
    if (DWORD error = Guarded([&] { SetCommState(handle_, &state); })) return Win32Error(error);
    return {};
  }

  // Recommends queue sizes to the driver; sizes picks them from the sizes in force, so that one
  // direction can keep its size while the other changes.
  template <typename Sizes>
  std::error_code SetupQueues(Sizes&& sizes) {
    COMMPROP properties{};
    if (DWORD error = Guarded([&] { GetCommProperties(handle_, &properties); })) {
      return Win32Error(error);
    }
    const Queues queues = sizes(properties);
    if (DWORD error = Guarded([&] { SetupComm(handle_, queues.input, queues.output); })) {
      return Win32Error(error);
    }
    return {};
  }

  HANDLE handle_;
  PortInterrupt& interrupt_;  // the channel's, whose event a write waits on (the program's)
  // The port's time-outs before the channel first bounded a write, put back at close.
  COMMTIMEOUTS previous_timeouts_{};
  bool timeouts_changed_ = false;
};

std::error_code Win32SerialPort::Write(const void* bytes, size_t count, size_t& written) {
  written = 0;
  if (count > MAXDWORD) return std::make_error_code(std::errc::value_too_large);

  // Bound the write through the driver's write time-outs, at the rate the port runs at now. A
  // device that has no comm state (no serial port) gets no time-outs and is written as it is.
  // The whole limit goes into the constant, since the time-outs are set again before every write.
  DCB state{};
  state.DCBlength = sizeof state;
  COMMTIMEOUTS timeouts{};
  DWORD limit = INFINITE;
  if (Guarded([&] { GetCommState(handle_, &state); }) == 0 && state.BaudRate != 0 &&
      Guarded([&] { GetCommTimeouts(handle_, &timeouts); }) == 0) {
    if (!timeouts_changed_) previous_timeouts_ = timeouts;
    const auto limit_ms = WriteTimeLimit(count, state.BaudRate).count();
    limit = limit_ms < MAXDWORD ? static_cast<DWORD>(limit_ms) : MAXDWORD - 1;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = limit;
    if (Guarded([&] { SetCommTimeouts(handle_, &timeouts); }) == 0) timeouts_changed_ = true;
  }

  DWORD taken = 0;
  const DWORD error = Guarded([&] {
    SetLastError(
        WriteToDevice(handle_, bytes, static_cast<DWORD>(count), limit, interrupt_, taken));
  });
  written = taken;
  const bool timed_out =
      error == ERROR_SEM_TIMEOUT || error == WAIT_TIMEOUT || (error == 0 && taken != count);
  if (timed_out || error == ERROR_OPERATION_ABORTED) {
    // A write time-out or an interrupt ends the write with what the driver took so far. The
    // caller is told that the text failed, so the rest of it must not go out later, ahead of the
    // next text.
    Guarded([&] { PurgeComm(handle_, PURGE_TXCLEAR); });
    return timed_out ? kTimedOut : kCancelled;
  }
  if (error != 0) return Win32Error(error);
  return {};
}

}  // namespace

// How the device is opened, and whether a write waits on the interrupt, is this library's
// (win32/device_access_win32.h).
std::unique_ptr<SerialPort> OpenDevicePort(const char* device_path, PortInterrupt& interrupt,
                                           std::error_code& error) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const DeviceOpening opening = DeviceOpeningForThisLibrary();
  // Share mode 0: a port that any handle holds cannot be opened again.
  const DWORD open_error = Guarded([&] {
    handle = CreateFileA(device_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, opening.creation,
                         opening.flags, nullptr);
  });
  // The handle alone decides: OPEN_ALWAYS leaves ERROR_ALREADY_EXISTS behind on success.
  if (handle == INVALID_HANDLE_VALUE) {
    error = Win32Error(open_error);
    return nullptr;
  }
  return std::make_unique<Win32SerialPort>(handle, interrupt);
}

}  // namespace vantrel
