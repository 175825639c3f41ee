#include <ostream>
#include <utility>

#include "followed_input.h"

namespace vantrel::cli {

// The Windows program does not offer --follow (kFollowsInput): nothing reaches this.
std::optional<FollowedInput> FollowedInput::Open(const TextInput&, std::ostream& err) {
  err << "vantrel: --follow is not available on this system\n";
  return std::nullopt;
}

FollowedInput::FollowedInput(FollowedInput&& other) noexcept
    : fd_(other.fd_), owned_(false), grows_(other.grows_), name_(std::move(other.name_)) {}

FollowedInput::~FollowedInput() = default;

FollowedInput::Event FollowedInput::Read(Clock::time_point, std::string&, std::ostream&) {
  return Event::kFailed;
}

}  // namespace vantrel::cli
