// The followed input on every platform: the platform's part is the read of a stream
// (ReadStreamUnlessStopped, stop_signals.h) and the open of a file (OpenInputFile, platform.h).
#include "followed_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

#include "platform.h"
#include "printable.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

constexpr size_t kReadSize = 64 * 1024;
// How often a file that has reached its end is looked at again.
constexpr std::chrono::milliseconds kGrowthCheck{100};

}  // namespace

std::optional<FollowedInput> FollowedInput::Open(const TextInput& input, std::ostream& err) {
  if (input.file.empty() || input.file == "-") {
    if (StandardInputWasClosed()) {
      err << "vantrel: standard input is closed: nothing to follow\n";
      return std::nullopt;
    }
    return FollowedInput(STDIN_FILENO, false, false, "standard input");
  }
  int error = 0;
  const int fd = OpenInputFile(input.file, error);
  struct stat status {};
  if (fd != -1 && fstat(fd, &status) != 0) error = errno;
  if (fd != -1 && S_ISDIR(status.st_mode)) error = EISDIR;
  if (error != 0) {
    if (fd != -1) close(fd);
    err << "vantrel: " << Printable(input.file) << ": " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  return FollowedInput(fd, true, S_ISREG(status.st_mode), Printable(input.file));
}

FollowedInput::FollowedInput(FollowedInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(other.owned_),
      grows_(other.grows_),
      name_(std::move(other.name_)) {}

FollowedInput::~FollowedInput() {
  if (owned_ && fd_ != -1) close(fd_);
}

FollowedInput::Event FollowedInput::Read(Clock::time_point pause_until, std::string& bytes,
                                         std::ostream& err) {
  int error = 0;
  if (!grows_) {
    switch (ReadStreamUnlessStopped(fd_, pause_until, bytes, error)) {
      case StreamRead::kBytes:
        return Event::kBytes;
      case StreamRead::kTimedOut:
        return Event::kPaused;
      case StreamRead::kStopped:
        return Event::kStopped;
      case StreamRead::kEnd:
        return Event::kEnd;
      case StreamRead::kFailed:
        break;
    }
    err << "vantrel: " << name_ << ": " << std::strerror(error) << "\n";
    return Event::kFailed;
  }
  for (;;) {
    const size_t before = bytes.size();
    bytes.resize(before + kReadSize);
    const auto count = read(fd_, bytes.data() + before, kReadSize);
    error = errno;
    bytes.resize(before + static_cast<size_t>(std::max<decltype(count)>(count, 0)));
    if (count > 0) return Event::kBytes;
    if (count == -1 && error != EINTR) {
      err << "vantrel: " << name_ << ": " << std::strerror(error) << "\n";
      return Event::kFailed;
    }
    // A file at its end so far: looked at again a little later. The Windows C runtime keeps a
    // file's end once read and reads nothing past it until the file is positioned again, so the
    // position is set where it is.
    if (count == 0) lseek(fd_, 0, SEEK_CUR);
    SleepUnlessStopped(std::min(pause_until, Clock::now() + kGrowthCheck));
    if (StopSignals::Caught() != 0) return Event::kStopped;
    if (Clock::now() >= pause_until) return Event::kPaused;
  }
}

}  // namespace vantrel::cli
