// Why the channel itself refuses to open a port, beside the system's own error codes; the
// back-ends report them too.
#pragma once

#include <system_error>

namespace vantrel {

enum class ChannelError {
  // The port name's default device is a console of the system's (Linux: /dev/ttyS0 is often the
  // kernel's console). Such a device is opened only when it is named on purpose.
  kSystemConsole = 1,
  // A network address, in a build without the network back-end (the library on Windows).
  kNoNetworkPorts,
};
std::error_code make_error_code(ChannelError error);

}  // namespace vantrel

template <>
struct std::is_error_code_enum<vantrel::ChannelError> : std::true_type {};
