// What the command line does differently on each platform, declared once: where a port's device
// is, what is known of a port without opening it, how errors read, how files and the standard
// streams are opened. posix/platform_posix.cpp and win32/platform_win32.cpp define it; the build
// adds one of them.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <vector>

namespace vantrel::cli {

// A program that holds a device open.
struct Holder {
  int pid = 0;
  std::string command;
};

// The device that port n stands for, and why it is refused before any open (empty when it is
// not): on Linux a default device that is the system console.
struct PortTarget {
  std::string device;  // as messages name it
  bool from_environment = false;
  std::error_code refused;
};
PortTarget DeviceOfPort(int port);

// The name under which the system opens device, named by the user or by DeviceOfPort: itself on
// Linux; on Windows \\.\COMn for COMn, which CreateFile takes for every n (COM10 and above need
// it).
std::string SystemDeviceName(const std::string& device);

// The programs to name when device is busy, or none where that cannot be known.
std::vector<Holder> BusyHolders(const std::string& device);

// error as the errno value it stands for, in the generic category: what the messages and the
// exit statuses are chosen by. An error of another kind (a ChannelError, a NetworkError) is
// returned as it is. On Windows, a port that another program holds (access denied, a sharing
// violation) is EBUSY.
std::error_code AsErrno(std::error_code error);

// What to do when port has no device (lines ending in a newline), or "" for a device named
// directly (port 0).
std::string NoSuchDeviceHint(int port);

// What to do when this user may not open device, as lines of a message, or "".
std::string PermissionHintFor(const std::string& device);

// The help's sentence on where port n's device is, and the footer of `vantrel ports`: one line
// each, which the help breaks to its width.
std::string PortMappingHelp();
std::string PortsHelp();

// What stops a send, for the help of send, and the lines of the exit statuses it gives.
std::string StopHelp();
std::string StopStatusHelp();

// The report of `vantrel ports`: every port and what is known of it without opening it, then the
// serial devices that no port reaches. root stands for "/" (tests give a tree of the same shape;
// Linux only).
std::string PortsListing(const std::string& root);

// Copies a string that the library handed out (an OLE-style byte string, its count before it)
// and releases it: through the library's allocator on Linux, oleaut32's on Windows. A null
// pointer is the empty text.
std::string TakeLibraryText(char* text);

// Opens the file at path for reading its bytes unchanged. Returns the descriptor, or -1 with
// error set to the errno value (EISDIR for a folder on every platform).
int OpenInputFile(const std::string& path, int& error);

// Asks the system to back [block, block + size) with large pages where it offers them; a hint.
void AdviseLargePages(char* block, size_t size);

// Makes the standard streams pass bytes unchanged (Windows would turn LF into CR LF).
void UseBinaryStandardStreams();

// Opens each of descriptors 0-2 that the program was started without on the null device, so
// that no file the program opens later takes its place (a port read as standard input), and
// ignores SIGPIPE, so that a reader of standard error that has gone ends no run (its writes
// fail instead). Linux only; nothing on Windows.
void GuardStandardStreams();

// Whether the program was started with standard input closed.
bool StandardInputWasClosed();

}  // namespace vantrel::cli
