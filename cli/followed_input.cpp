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

std::optional<FollowedInput> FollowedInput::Open(const TextInput& input, FileOptions options,
                                                 std::ostream& err) {
  if (input.file.empty() || input.file == "-") {
    if (StandardInputWasClosed()) {
      err << "vantrel: standard input is closed: nothing to follow\n";
      return std::nullopt;
    }
    return FollowedInput(STDIN_FILENO, false, false, "", "standard input");
  }
  int error = 0;
  const int fd = OpenInputFile(input.file, error);
  struct stat status {};
  if (fd != -1 && fstat(fd, &status) != 0) error = errno;
  if (fd != -1 && S_ISDIR(status.st_mode)) error = EISDIR;
  if (error == ENOENT && options.wait_if_missing) {
    // Read from its start when it comes: all of it is new.
    err << "vantrel: " << Printable(input.file) << ": " << std::strerror(error)
        << "; waiting for it\n";
    return FollowedInput(-1, true, true, input.file, Printable(input.file));
  }
  if (error != 0) {
    if (fd != -1) close(fd);
    err << "vantrel: " << Printable(input.file) << ": " << std::strerror(error) << "\n";
    return std::nullopt;
  }
  // A pipe or a device is read as a stream, until its end.
  FollowedInput followed(fd, true, S_ISREG(status.st_mode), input.file, Printable(input.file));
  if (followed.named_file_) {
    followed.device_ = static_cast<unsigned long long>(status.st_dev);
    followed.inode_ = static_cast<unsigned long long>(status.st_ino);
    // What the file holds already is its past (a service that starts again would replay it):
    // only what is added from now on is sent, unless asked for.
    if (!options.from_start) {
      followed.position_ = static_cast<long long>(lseek(fd, 0, SEEK_END));
      if (followed.position_ < 0) followed.position_ = 0;
    }
  }
  return followed;
}

FollowedInput::FollowedInput(FollowedInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      owned_(other.owned_),
      named_file_(other.named_file_),
      path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      device_(other.device_),
      inode_(other.inode_),
      position_(other.position_) {}

FollowedInput::~FollowedInput() {
  if (owned_ && fd_ != -1) close(fd_);
}

bool FollowedInput::IsSameFile(const struct stat& named) const {
#ifdef _WIN32
  // The C runtime gives a file no inode, and a descriptor's device is not its drive's.
  (void)named;
  return true;
#else
  return static_cast<unsigned long long>(named.st_dev) == device_ &&
         static_cast<unsigned long long>(named.st_ino) == inode_;
#endif
}

bool FollowedInput::OpenNamed() {
  int error = 0;
  const int fd = OpenInputFile(path_, error);
  if (fd == -1) return false;
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  device_ = static_cast<unsigned long long>(status.st_dev);
  inode_ = static_cast<unsigned long long>(status.st_ino);
  position_ = 0;
  return true;
}

FollowedInput::Event FollowedInput::Read(Clock::time_point pause_until, std::string& bytes,
                                         std::ostream& err) {
  if (named_file_) return ReadNamed(pause_until, bytes, err);
  int error = 0;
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

// A file is looked at by its name each time it has been read to its end: shorter than what was
// read of it, it was truncated; another file (device and inode) or none under its name, it was
// renamed or removed, and the file of that name is followed from its start when there is one.
// Systems without inodes (Windows) see a truncation and a removal, not a rename.
FollowedInput::Event FollowedInput::ReadNamed(Clock::time_point pause_until, std::string& bytes,
                                              std::ostream& err) {
  for (;;) {
    if (fd_ == -1 && OpenNamed()) err << "vantrel: " << name_ << ": there now; following it\n";
    if (fd_ != -1) {
      const size_t before = bytes.size();
      bytes.resize(before + kReadSize);
      const auto count = read(fd_, bytes.data() + before, kReadSize);
      const int error = errno;
      bytes.resize(before + static_cast<size_t>(std::max<decltype(count)>(count, 0)));
      if (count > 0) {
        position_ += count;
        return Event::kBytes;
      }
      if (count == -1 && error != EINTR) {
        err << "vantrel: " << name_ << ": " << std::strerror(error) << "\n";
        return Event::kFailed;
      }
      struct stat open_file {};
      if (count == 0 && fstat(fd_, &open_file) == 0 && open_file.st_size < position_) {
        err << "vantrel: " << name_ << ": file truncated\n";
        lseek(fd_, 0, SEEK_SET);
        position_ = 0;
        return Event::kTruncated;
      }
      struct stat named {};
      const bool there = stat(path_.c_str(), &named) == 0;
      if (count == 0 && (!there || !IsSameFile(named))) {
        // Read to its end just now: what a writer adds to the old file after this is lost, as
        // with tail -F.
        close(fd_);
        fd_ = -1;
        if (there && OpenNamed()) {
          err << "vantrel: " << name_ << ": replaced; following the new file\n";
        } else {
          err << "vantrel: " << name_ << ": gone; waiting for a file of that name\n";
        }
        return Event::kReplaced;
      }
      // A file at its end so far: looked at again a little later. The Windows C runtime keeps a
      // file's end once read and reads nothing past it until the file is positioned again, so
      // the position is set where it is.
      if (count == 0) lseek(fd_, 0, SEEK_CUR);
    }
    SleepUnlessStopped(std::min(pause_until, Clock::now() + kGrowthCheck));
    if (StopSignals::Caught() != 0) return Event::kStopped;
    if (Clock::now() >= pause_until) return Event::kPaused;
  }
}

}  // namespace vantrel::cli
