// A pseudo-terminal pair standing in for a serial port in tests (Linux).
//
//   vantrel::test::PtyPair port;               // or PtyPair({.raw = true})
//   channel.OpenDevicePath(port.path().c_str());
//   ...
//   EXPECT_EQ(port.Read(5), "hello");
//   const termios settings = port.Settings();
//   const size_t filled = port.Fill('f');     // nobody reads: the next write waits
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::test {

// The code under test opens the slave by its path; the test reads what arrives at the master
// and looks at the line settings through a slave descriptor of its own. That descriptor stays
// open as long as the pair lives, so the master never reports a hang-up between the opens and
// closes of the code under test, and the settings it leaves outlast its close. Both descriptors
// are closed on exec, so no child process inherits them.
class PtyPair {
 public:
  struct Options {
    bool raw = false;                 // raw mode (cfmakeraw) from the start
    bool nonblocking_master = false;  // reads of master() return at once when nothing is there
  };

  // Opens a new pair; throws std::system_error when the system has none to give.
  PtyPair() : PtyPair(Options{}) {}
  explicit PtyPair(Options options);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // The slave's device path, such as /dev/pts/7.
  const std::string& path() const { return path_; }
  // The descriptors: the master is -1 after CloseMaster.
  int master() const { return master_; }
  int slave() const { return slave_; }

  // Reads from the master until count bytes have come, or until none comes for quiet.
  std::string Read(size_t count, std::chrono::milliseconds quiet = std::chrono::seconds(2));
  // Reads from the master until what has come ends with end, or until none comes for quiet: a
  // fault then fails the test's comparison instead of hanging it.
  std::string ReadThrough(std::string_view end,
                          std::chrono::milliseconds quiet = std::chrono::seconds(10));
  // Reads from the master until what has come holds part, or until none comes for quiet: for a
  // sender that goes on writing, whose bytes after part a read may already hold.
  std::string ReadUntilSeen(std::string_view part,
                            std::chrono::milliseconds quiet = std::chrono::seconds(10));

  // Writes byte through the test's slave descriptor until the pseudo-terminal takes no more and
  // stays full for a moment, as a port does that nobody reads: a write of the code under test
  // then waits. Returns how many bytes it took; throws std::system_error on a failed write.
  size_t Fill(char byte);

  // The line settings as the slave holds them; both throw std::system_error on failure.
  termios Settings() const;
  void SetSettings(const termios& settings);

  // The far end hangs up: the master is closed, and the slave's writes fail from then on.
  void CloseMaster();

 private:
  // Appends one read's bytes to received; false when nothing came for quiet or the master ended.
  bool ReadSome(std::string& received, std::chrono::milliseconds quiet);

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

}  // namespace vantrel::test
