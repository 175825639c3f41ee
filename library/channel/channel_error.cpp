#include "channel_error.h"

#include <string>

namespace vantrel {
namespace {

class ChannelCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "vantrel channel"; }
  std::string message(int value) const override {
    switch (static_cast<ChannelError>(value)) {
      case ChannelError::kSystemConsole:
        return "the port's default device is the system console";
      case ChannelError::kNoNetworkPorts:
        return "network ports (rfc2217://, tcp://) are not available on this system";
    }
    return "unknown channel error";
  }
};

}  // namespace

std::error_code make_error_code(ChannelError error) {
  static const ChannelCategory category;
  return {static_cast<int>(error), category};
}

}  // namespace vantrel
