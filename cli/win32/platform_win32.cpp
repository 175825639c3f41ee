// The command line's platform part on Windows (platform.h): port n is COMn, as in the library and
// the window, and the system's error codes are read as the errno values they stand for.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
// winsock2.h before windows.h, which would otherwise pull in the old winsock.h.
#include <winsock2.h>
// clang-format off
#include <windows.h>
// clang-format on
// After windows.h, which it needs.
#include <oleauto.h>

#include <cctype>
#include <cerrno>

#include "line_rules.h"
#include "platform.h"
#include "win32/port_registry.h"

namespace vantrel::cli {
namespace {

// "COM" and a number, in any case.
bool IsComName(const std::string& device) {
  if (device.size() < 4 || _strnicmp(device.c_str(), kPortNamePrefix, 3) != 0) return false;
  for (size_t i = 3; i < device.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(device[i]))) return false;
  }
  return true;
}

struct Win32Errno {
  DWORD win32;
  int errno_value;
};

// The errors the Win32 calls of a send meet, and what they mean for a serial port. A port that
// another program holds is refused as access denied (share mode 0), under Wine as a sharing
// violation. A connection to a port server meets Winsock's.
constexpr Win32Errno kWin32Errnos[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_ACCESS_DENIED, EBUSY},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_BUSY, EBUSY},
    {ERROR_INVALID_FUNCTION, ENOTTY},
    {ERROR_NOT_SUPPORTED, ENOTTY},
    {ERROR_INVALID_HANDLE, ENOTTY},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_DEVICE_NOT_CONNECTED, ENODEV},
    {ERROR_OPERATION_ABORTED, EIO},
    {ERROR_BAD_COMMAND, EIO},
    {ERROR_NOT_READY, EIO},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {WSAECONNREFUSED, ECONNREFUSED},
    {WSAENETUNREACH, ENETUNREACH},
    {WSAEHOSTUNREACH, EHOSTUNREACH},
    {WSAETIMEDOUT, ETIMEDOUT},
};

}  // namespace

PortTarget DeviceOfPort(int port) {
  return {PortName(port), false, {}};
}

std::string SystemDeviceName(const std::string& device) {
  return IsComName(device) ? "\\\\.\\" + device : device;
}

std::vector<Holder> BusyHolders(const std::string&) {
  return {};  // Windows does not say who holds a port
}

std::error_code AsErrno(std::error_code error) {
  if (error.category() != std::system_category()) return error;
  for (const Win32Errno& known : kWin32Errnos) {
    if (static_cast<DWORD>(error.value()) == known.win32) {
      return {known.errno_value, std::generic_category()};
    }
  }
  return error;
}

std::string NoSuchDeviceHint(int port) {
  if (port == 0) return "";
  return "hint: vantrel ports lists the serial ports of this machine; choose one with -p, or "
         "name it with --device\n";
}

std::string PermissionHintFor(const std::string&) {
  return "";
}

std::string PortMappingHelp() {
  return "Port n is COMn, as the library and the window open it; --device takes any COMn "
         "(COM10 and above too, also written \\\\.\\COMn).";
}

std::string PortsHelp() {
  return "Nothing is opened (opening a serial port raises DTR, which resets some boards). The "
         "ports are those the system lists in the registry (HARDWARE\\DEVICEMAP\\SERIALCOMM), "
         "with the name and USB ids the device manager gives them where it has them. Windows "
         "does not tell whether a port is taken without opening it.";
}

std::string StopHelp() {
  return "Ctrl-C, Ctrl-Break or closing the console stops a send between two writes and says "
         "how many bytes went.";
}

std::string StopStatusHelp() {
  // One line each, which the help breaks to its width.
  return "  130 send interrupted by Ctrl-C, after saying how many bytes went\n"
         "  143 send ended by Ctrl-Break or the console's close, after saying how many bytes "
         "went\n";
}

std::string PortsListing(const std::string&) {
  return PortsReport(ReadSerialPorts());
}

std::string TakeLibraryText(char* text) {
  const auto string = reinterpret_cast<BSTR>(text);
  std::string copy(text == nullptr ? "" : text, SysStringByteLen(string));
  SysFreeString(string);
  return copy;
}

int OpenInputFile(const std::string& path, int& error) {
  // A folder does not open as a file here: say what it is, as Linux does at the first read.
  struct _stat64 status {};
  if (_stat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFDIR) != 0) {
    error = EISDIR;
    return -1;
  }
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  error = fd == -1 ? errno : 0;
  return fd;
}

void AdviseLargePages(char*, size_t) {}

void UseBinaryStandardStreams() {
  for (const int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
}

void GuardStandardStreams() {}

bool StandardInputWasClosed() {
  return false;
}

}  // namespace vantrel::cli
