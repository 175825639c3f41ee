/*
 * Reads a send's text input on Linux, from standard input or from a named file that is followed as
 * it grows. Open chooses and opens the descriptor. Each Read appends up to 64 KiB and reports
 * bytes, a pause once pause_until passes, the end, a failure or a stop. A regular file never
 * reports its end: at its end it is looked at again every 100 ms until the pause time or a stop.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

#include "followed_input.h"
#include "printable.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

constexpr size_t kReadSize = 64 * 1024;
// How often a file that has reached its end is looked at again.
constexpr std::chrono::milliseconds kGrowthCheck{100};

}  // namespace

std::optional<FollowedInput> FollowedInput::Open(const TextInput& input, std::ostream& err) {
  // Standard input is not owned, so the destructor leaves it open.
  if (input.file.empty() || input.file == "-") {
    return FollowedInput(STDIN_FILENO, false, false, "standard input");
  }
  const int fd = open(input.file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  // Opening a folder for reading can succeed, so fstat is checked, and a folder is reported as
  // EISDIR.
  if (fd == -1 || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    const int error = fd == -1 ? errno : EISDIR;
    if (fd != -1) close(fd);
    err << "vantrel: " << Printable(input.file) << ": " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  return FollowedInput(fd, true, S_ISREG(status.st_mode), Printable(input.file));
}

// The moved-from object's descriptor becomes -1, so its destructor closes nothing.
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
  for (;;) {
    // Only inputs other than regular files wait for readability, since a regular file reads at
    // once, even at its end.
    if (!grows_) {
      const WaitOutcome waited = WaitReadableUnlessStopped(fd_, pause_until);
      if (waited == WaitOutcome::kStopped) return Event::kStopped;
      if (waited == WaitOutcome::kTimedOut) return Event::kPaused;
    }
    const size_t before = bytes.size();
    // The buffer grows by a full read and shrinks back to what came; after an error or an empty
    // read it returns to its old size.
    bytes.resize(before + kReadSize);
    const ssize_t count = read(fd_, bytes.data() + before, kReadSize);
    // errno is saved before the resize can change it.
    const int error = errno;
    bytes.resize(before + static_cast<size_t>(std::max<ssize_t>(count, 0)));
    if (count > 0) return Event::kBytes;
    if (count == -1 && error == EINTR) continue;  // a stop is seen by the wait
    if (count == -1 && error != EAGAIN) {
      err << "vantrel: " << name_ << ": " << std::strerror(error) << "\n";
      return Event::kFailed;
    }
    // Only a pipe or terminal input ends; a regular file at its end is followed.
    if (!grows_ && count == 0) return Event::kEnd;
    // A file at its end so far: looked at again a little later, or a nonblocking input that
    // had nothing after all.
    const Clock::time_point next = std::min(pause_until, Clock::now() + kGrowthCheck);
    if (grows_) SleepUnlessStopped(next);
    if (StopSignals::Caught() != 0) return Event::kStopped;
    if (Clock::now() >= pause_until) return Event::kPaused;
  }
}

}  // namespace vantrel::cli
