// A program run by a test, and the small file helpers the display's process tests share.
// Kept small so that a shared test-support library can take its place.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::display::support {

std::string ReadFile(const std::string& path);

// A fresh folder under /tmp, removed with everything in it at the end of the test.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Lines from a pipe or socket, each waited for no longer than a timeout.
class LineReader {
 public:
  explicit LineReader(int fd = -1) : fd_(fd) {}
  // The next line without its newline; nothing at the end or after timeout.
  std::optional<std::string> Next(std::chrono::milliseconds timeout);
  // What is left: the bytes read but not returned, then all up to the end.
  std::string Rest();

 private:
  int fd_;
  std::string pending_;  // Read, not yet returned.
};

// Where a program's output goes instead of pipes: programs that print all the time, or that
// leave helpers behind holding their output, write to files.
struct OutputFiles {
  std::string out;
  std::string err;
};

// A program run with its stdout and stderr on pipes (or in files). It is killed at the end of the
// test if it still runs.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   const std::optional<OutputFiles>& files = std::nullopt);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool Started() const { return pid_ > 0 && (files_ || stdout_fd_ >= 0); }
  pid_t Pid() const { return pid_; }
  bool Running();
  void Signal(int signal_number);

  // The next line of stdout without its newline; nothing at the end or after timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::minutes(1));
  // Reads lines up to the one that maps COM1, and returns the device it names.
  std::string ReadDevice();
  // Reads lines up to a frame of the screen ("+---+" to "+---+") and returns the rows between.
  std::vector<std::string> ReadFrame();

  // Waits for the exit; returns the exit code, or -1 when it did not exit normally.
  int Wait();
  // Sends SIGTERM and waits up to timeout; then SIGKILL. Returns as Wait does.
  int Stop(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  std::string RestOfStdout();
  std::string Stderr();

 private:
  pid_t pid_ = -1;
  std::optional<OutputFiles> files_;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  LineReader stdout_;
  int status_ = -1;
};

}  // namespace vantrel::display::support
