// How the Win32 port opens its device and makes a write's one WriteFile, which differs by the
// library that builds the port (library/channel/CMakeLists.txt), each in a file of its own:
//
// - VNTRLK05.DLL (device_access_dll_win32.cpp) opens as its callers expect: OPEN_ALWAYS, a
//   synchronous handle, and one WriteFile that ends when the driver is done or its write
//   time-out ends it. It has no interrupt to heed: its exports offer none.
// - The command line's channel (device_access_program_win32.cpp) opens only a device that is
//   there (OPEN_EXISTING: a path where nothing is fails and makes no file), for overlapped I/O,
//   so that its WriteFile is waited on together with the interrupt's event and ends at once at
//   an interrupt (serial_port.h).
#pragma once

#include <windows.h>

namespace vantrel {

class PortInterrupt;

// The creation disposition and the flags and attributes that CreateFileA opens a device with.
struct DeviceOpening {
  DWORD creation;
  DWORD flags;
};
DeviceOpening DeviceOpeningForThisLibrary();

// Writes count bytes to handle with one WriteFile and waits until the driver is done, its write
// time-out ends the write, limit milliseconds have passed (INFINITE for no bound of its own), or
// (overlapped) an interrupt is taken. taken receives how many bytes the driver took. Returns the
// last-error code: 0 when the call reported none, ERROR_SEM_TIMEOUT when limit ended the
// write, ERROR_OPERATION_ABORTED when an interrupt did.
DWORD WriteToDevice(HANDLE handle, const void* bytes, DWORD count, DWORD limit,
                    PortInterrupt& interrupt, DWORD& taken);

}  // namespace vantrel
