// The input of a followed send, read as it comes: standard input until its end, or a file
// followed by its name as tail -F follows it (truncated, replaced, removed and made again).
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

#include "text_input.h"

struct stat;

namespace vantrel::cli {

class FollowedInput {
 public:
  using Clock = std::chrono::steady_clock;

  struct FileOptions {
    bool from_start = false;       // a file's content at the start is sent too, not only what
                                   // is added to it
    bool wait_if_missing = false;  // a file that is not there at the start is waited for
  };

  // The input that input names ("-" or -f FILE); nothing, with the reason on err, when it cannot
  // be opened.
  static std::optional<FollowedInput> Open(const TextInput& input, FileOptions options,
                                           std::ostream& err);

  FollowedInput(FollowedInput&& other) noexcept;
  FollowedInput& operator=(FollowedInput&&) = delete;
  ~FollowedInput();

  enum class Event { kBytes, kPaused, kTruncated, kReplaced, kEnd, kStopped, kFailed };

  // Waits for bytes and appends what has come to bytes (kBytes); kPaused when none came before
  // pause_until; kTruncated when the file became shorter than what was read of it (said on err;
  // it is read again from its start, and what came before does not belong with what comes
  // now); kReplaced when another file or none has the name now (said on err; the old file has
  // been read to its end, the new one is read from its start); kEnd at the end of standard input
  // (a file only grows); kStopped at a stop signal; kFailed after saying on err why the input
  // cannot be read.
  Event Read(Clock::time_point pause_until, std::string& bytes, std::ostream& err);

 private:
  FollowedInput(int fd, bool owned, bool named_file, std::string path, std::string name)
      : fd_(fd),
        owned_(owned),
        named_file_(named_file),
        path_(std::move(path)),
        name_(std::move(name)) {}

  // Opens the file the name stands for now, if there is one, and notes which file it is.
  bool OpenNamed();
  // Whether the file that the name stands for (named, from stat) is the open one.
  bool IsSameFile(const struct stat& named) const;
  Event ReadNamed(Clock::time_point pause_until, std::string& bytes, std::ostream& err);

  int fd_;
  bool owned_;       // whether the descriptor is closed with this
  bool named_file_;  // a regular file named by -f, followed by its name; fd_ is -1 while the
                     // name stands for no file
  std::string path_;
  std::string name_;  // path_, printable
  // Which file fd_ is (its device and inode), and how far it has been read.
  unsigned long long device_ = 0;
  unsigned long long inode_ = 0;
  long long position_ = 0;
};

}  // namespace vantrel::cli
