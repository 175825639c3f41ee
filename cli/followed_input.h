// The input of a followed send, read as it comes: standard input until its end, or a file that
// grows, as tail -f reads it.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

#include "text_input.h"

namespace vantrel::cli {

class FollowedInput {
 public:
  using Clock = std::chrono::steady_clock;

  // The input that input names ("-" or -f FILE); nothing, with the reason on err, when it cannot
  // be opened.
  static std::optional<FollowedInput> Open(const TextInput& input, std::ostream& err);

  FollowedInput(FollowedInput&& other) noexcept;
  FollowedInput& operator=(FollowedInput&&) = delete;
  ~FollowedInput();

  enum class Event { kBytes, kPaused, kEnd, kStopped, kFailed };

  // Waits for bytes and appends what has come to bytes (kBytes); kPaused when none came before
  // pause_until; kEnd at the end of standard input (a file only grows); kStopped at a stop
  // signal; kFailed after saying on err why the input cannot be read.
  Event Read(Clock::time_point pause_until, std::string& bytes, std::ostream& err);

 private:
  FollowedInput(int fd, bool owned, bool grows, std::string name)
      : fd_(fd), owned_(owned), grows_(grows), name_(std::move(name)) {}

  int fd_;
  bool owned_;  // whether the descriptor is closed with this
  bool grows_;  // a regular file named by -f: its end is where it has grown to so far
  std::string name_;
};

}  // namespace vantrel::cli
