// The device access of the command line's channel (device_access_win32.h): only a device that
// is there, opened for overlapped I/O so that a write waits on the interrupt's event as well.
#include "port_interrupt.h"
#include "win32/device_access_win32.h"

namespace vantrel {

DeviceOpening DeviceOpeningForThisLibrary() {
  return {OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED};
}

DWORD WriteToDevice(HANDLE handle, const void* bytes, DWORD count, DWORD limit,
                    PortInterrupt& interrupt, DWORD& taken) {
  taken = 0;
  OVERLAPPED write{};
  write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (write.hEvent == nullptr) return GetLastError();
  if (!WriteFile(handle, bytes, count, nullptr, &write) && GetLastError() != ERROR_IO_PENDING) {
    const DWORD error = GetLastError();
    CloseHandle(write.hEvent);
    return error;
  }
  // The wait ends when the write does, at the interrupt, or at limit; the last two cancel the
  // write, whose result then still tells how many bytes the driver took.
  DWORD ended_by = 0;
  const ULONGLONG start = GetTickCount64();
  HANDLE waits[] = {write.hEvent, interrupt.wake()};
  const DWORD wait_count = waits[1] == kNoWake ? 1 : 2;
  while (true) {
    DWORD left = INFINITE;
    if (limit != INFINITE) {
      const ULONGLONG spent = GetTickCount64() - start;
      left = spent >= limit ? 0 : static_cast<DWORD>(limit - spent);
    }
    const DWORD woken = WaitForMultipleObjects(wait_count, waits, FALSE, left);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_OBJECT_0 + 1) {
      // A wake left over from an interrupt already taken: wait on.
      if (!interrupt.Take()) continue;
      ended_by = ERROR_OPERATION_ABORTED;
    } else {
      ended_by = woken == WAIT_TIMEOUT ? ERROR_SEM_TIMEOUT : GetLastError();
    }
    CancelIoEx(handle, &write);
    break;
  }
  DWORD error = 0;
  if (!GetOverlappedResult(handle, &write, &taken, TRUE)) error = GetLastError();
  CloseHandle(write.hEvent);
  return ended_by != 0 ? ended_by : error;
}

}  // namespace vantrel
