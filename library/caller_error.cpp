// The library's own error codes as the standard conditions they are reported as, the same on
// every platform.
#include "caller_error.h"

#include "channel_error.h"
#include "network/network_address.h"

namespace vantrel {

std::error_code PortableError(std::error_code error) {
  struct Reported {
    std::error_code error;
    std::errc as;
  };
  static const Reported kReported[] = {
      // The library refuses the console on purpose: no permission would help, nor would waiting.
      {ChannelError::kSystemConsole, std::errc::operation_not_permitted},
      {ChannelError::kNoNetworkPorts, std::errc::address_family_not_supported},
      {NetworkError::kMalformedAddress, std::errc::invalid_argument},
      {NetworkError::kHostNotFound, std::errc::no_such_device_or_address},
      {NetworkError::kNoAnswer, std::errc::timed_out},
      {NetworkError::kNotRfc2217, std::errc::protocol_not_supported},
      {NetworkError::kNoReply, std::errc::timed_out},
      {NetworkError::kSettingRefused, std::errc::invalid_argument},
      {NetworkError::kBrokenTelnet, std::errc::protocol_error},
      {NetworkError::kConnectionClosed, std::errc::connection_reset},
  };
  for (const Reported& reported : kReported) {
    if (error == reported.error) return std::make_error_code(reported.as);
  }
  return error;
}

}  // namespace vantrel
