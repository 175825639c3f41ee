// The device access of VNTRLK05.DLL (device_access_win32.h): OPEN_ALWAYS, a synchronous handle
// and one WriteFile, as the library's callers expect of it.
#include "win32/device_access_win32.h"

namespace vantrel {

DeviceOpening DeviceOpeningForThisLibrary() {
  return {OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL};
}

// The write's bound is the driver's time-out alone; the DLL's channel is never interrupted.
DWORD WriteToDevice(HANDLE handle, const void* bytes, DWORD count, DWORD /*limit*/,
                    PortInterrupt& /*interrupt*/, DWORD& taken) {
  taken = 0;
  SetLastError(0);
  WriteFile(handle, bytes, count, &taken, nullptr);
  return GetLastError();
}

}  // namespace vantrel
