// The command line's platform part on Linux (platform.h): ports are devices in /dev, named by
// VANTREL_COMn, and what is known of them comes from stat, access and /proc.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "line_rules.h"
#include "platform.h"
#include "posix/device_ownership.h"
#include "posix/port_status.h"
#include "posix/serial_discovery.h"
#include "posix/serial_port_names_posix.h"
#include "posix/standard_descriptors.h"
#include "vntrlk05.h"

namespace vantrel::cli {

PortTarget DeviceOfPort(int port) {
  const PortDevice device = DeviceForPort(static_cast<unsigned>(port));
  return {device.path, device.from_environment, CheckPortDevice(device)};
}

std::string SystemDeviceName(const std::string& device) {
  return device;
}

std::vector<Holder> BusyHolders(const std::string& device) {
  return FindBusyHolders(device);
}

std::error_code AsErrno(std::error_code error) {
  // The channel reports errno values, in either category.
  if (error.category() == std::system_category()) return {error.value(), std::generic_category()};
  return error;
}

std::string NoSuchDeviceHint(int port) {
  if (port == 0) return "";
  return "hint: vantrel ports shows the serial devices there are; map the port to one with " +
         PortVariable(port) + "=/dev/ttyUSB0, or name it with --device\n";
}

std::string PermissionHintFor(const std::string& device) {
  return PermissionHint(ReadOwnership(device));
}

std::string PortMappingHelp() {
  return "Port n is the device in the environment variable VANTREL_COMn, else /dev/ttyS<n-1>.";
}

std::string PortsHelp() {
  return PortMappingHelp() +
         " Nothing is opened (opening a serial port raises DTR, which resets some boards): ACCESS "
         "is what access(2) says; HELD BY names the program with the port's lock, a sender using "
         "it (from /proc/PID/fdinfo), OPEN IN any other with the device open (from /proc/PID/fd). "
         "Names are shown with control characters escaped (\\x1b). A port mapped to a network "
         "address (rfc2217:// or tcp://) is shown, not connected to. Below the ports come the USB "
         "serial devices that no port maps, from /dev and sysfs.";
}

std::string StopHelp() {
  return "Ctrl-C or SIGTERM stops a send between two writes and says how many bytes went.";
}

std::string StopStatusHelp() {
  return "  130 send interrupted by SIGINT (Ctrl-C), after saying how many bytes went\n"
         "  143 send ended by SIGTERM, after saying how many bytes went\n";
}

std::string PortsListing(const std::string& root) {
  return PortsReport() + UnmappedDevicesReport(root);
}

std::string TakeLibraryText(char* text) {
  std::string copy(text == nullptr ? "" : text, SysStringByteLen(text));
  SysFreeString(text);
  return copy;
}

int OpenInputFile(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  error = fd == -1 ? errno : 0;
  return fd;
}

// A text of megabytes is faulted in a page at a time as it is read, which costs about as much as
// the reading; the system's large pages (where it offers them on request) take a five-hundredth
// of the faults.
void AdviseLargePages(char* block, size_t size) {
  constexpr uintptr_t kLargePage = 2 << 20;
  const auto start = reinterpret_cast<uintptr_t>(block);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = (start + size) & ~(kLargePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void UseBinaryStandardStreams() {}

namespace {
bool standard_input_was_closed = false;
}  // namespace

void GuardStandardStreams() {
  standard_input_was_closed = GuardStandardDescriptors();
}

bool StandardInputWasClosed() {
  return standard_input_was_closed;
}

}  // namespace vantrel::cli
