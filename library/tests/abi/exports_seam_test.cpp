// The exported functions over the port's system-call seam (Linux): the exports are compiled into
// this test, so that the seam the port's calls go through is the test's. It records the calls
// and produces what a pseudo-terminal cannot: a slow or a refused tcsetattr.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/scoped_serial_calls.h"
#include "support/temporary_folder.h"
#include "vntrlk05.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// The port's calls, in the order they were made, from whichever thread.
class CallLog {
 public:
  static void Add(std::string call) {
    const std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back(std::move(call));
  }
  static std::vector<std::string> Calls() {
    const std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  static void Clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
  }

 private:
  static inline std::mutex lock_;
  static inline std::vector<std::string> calls_;
};

size_t CountOf(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

class ExportsSeamTest : public testing::Test {
 protected:
  ExportsSeamTest() {
    test::MapEveryPortAway();
    CallLog::Clear();
  }
  ~ExportsSeamTest() override { SER_CLOSE(); }

  test::ScopedSerialCalls seam_;
};

// A send from another thread waits for the whole of an open: the close of the port open before,
// the open and every setting, each of which the driver takes its time over here.
TEST_F(ExportsSeamTest, AnOpenIsOneStepThatNoOtherThreadsSendEntersBetween) {
  test::PtyPair first, second;
  const test::ScopedPortMapping com1(1, first.path()), com2(2, second.path());
  ASSERT_EQ(SER_OPEN(1, 9600), -1);
  seam_.calls().close = [](int fd) {
    CallLog::Add("close");
    return RealSerialCalls().close(fd);
  };
  seam_.calls().open = [](const char* path, int flags) {
    CallLog::Add("open");
    return RealSerialCalls().open(path, flags);
  };
  seam_.calls().tcsetattr = [](int fd, int when, const termios* attributes) {
    std::this_thread::sleep_for(20ms);
    CallLog::Add("tcsetattr");
    return RealSerialCalls().tcsetattr(fd, when, attributes);
  };
  seam_.calls().write = [](int, const void*, size_t count) {
    CallLog::Add("write");
    return static_cast<ssize_t>(count);
  };
  // Sends until told to stop, and waits until the sends have begun.
  auto sent = [](size_t at_least) { return CountOf(CallLog::Calls(), "write") >= at_least; };
  std::atomic<bool> stop = false;
  std::thread sender([&] {
    const VNTRLK05_TEXT text = SysAllocStringByteLen("w", 1);
    while (!stop) {
      SER_RAWSEND_BV(text);
      std::this_thread::sleep_for(1ms);
    }
    SysFreeString(text);
  });
  while (!sent(1)) std::this_thread::sleep_for(1ms);
  const bool opened = SER_OPEN(2, 9600) == -1;
  const size_t sends_before = CountOf(CallLog::Calls(), "write");
  while (!sent(sends_before + 1)) std::this_thread::sleep_for(1ms);
  stop = true;
  sender.join();
  ASSERT_TRUE(opened);

  const std::vector<std::string> calls = CallLog::Calls();
  const auto step_begins = std::find(calls.begin(), calls.end(), "close");
  const auto step_ends = std::find(calls.rbegin(), calls.rend(), "tcsetattr").base();
  ASSERT_LT(step_begins, step_ends);
  const std::vector<std::string> step(step_begins, step_ends);
  // The raw mode at the open, then the rate, the size, the parity check and the stop bits.
  EXPECT_EQ(step, (std::vector<std::string>{"close", "open", "tcsetattr", "tcsetattr", "tcsetattr",
                                            "tcsetattr", "tcsetattr"}));
  EXPECT_GT(std::count(calls.begin(), step_begins, "write"), 0);
  EXPECT_GT(std::count(step_ends, calls.end(), "write"), 0);
}

// The driver refuses the rate: the open still puts the line to 8 data bits, no parity and one
// stop bit, and reports the port open.
TEST_F(ExportsSeamTest, AnOpenAtARateTheDriverRefusesStillSets8N1) {
  test::PtyPair device;
  const test::ScopedPortMapping com3(3, device.path());
  termios settings = device.Settings();
  settings.c_cflag = (settings.c_cflag & ~CSIZE) | CS7 | PARENB | PARODD | CSTOPB;
  settings.c_iflag |= INPCK;
  device.SetSettings(settings);
  seam_.calls().tcsetattr = [](int fd, int when, const termios* attributes) {
    if (cfgetospeed(attributes) == B4800) return errno = EINVAL, -1;
    return RealSerialCalls().tcsetattr(fd, when, attributes);
  };

  EXPECT_EQ(SER_OPEN(3, 4800), -1);
  const termios after = device.Settings();
  EXPECT_NE(cfgetospeed(&after), static_cast<speed_t>(B4800));
  EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(after.c_cflag & (PARENB | PARODD | CSTOPB), 0u);
  EXPECT_EQ(after.c_iflag & INPCK, 0u);
}

// The console is refused before anything is opened, and errno says that no permission would
// help. The seam names a console of the test's own and keeps every serial device shut.
TEST_F(ExportsSeamTest, AnOpenOfTheConsoleSaysItIsNotPermitted) {
  const test::TemporaryFolder folder("vantrel-consoles");
  const std::string consoles = folder.Write("active", "ttyS0\n").string();
  seam_.calls().consoles_file = consoles.c_str();
  seam_.calls().open = [](const char* path, int flags) {
    CallLog::Add(path);
    if (std::string_view(path).starts_with("/dev/ttyS")) return errno = ENOENT, -1;
    return RealSerialCalls().open(path, flags);
  };
  const test::ScopedPortMapping com1(1, "");  // an empty mapping leaves the default device
  errno = EDOM;
  EXPECT_EQ(SER_OPEN(1, 9600), 0);
  EXPECT_EQ(errno, EPERM) << std::strerror(errno);
  EXPECT_EQ(CallLog::Calls(), std::vector<std::string>{});
}

// The calls that clean up after a failure fail as well: errno still tells the first failure, of
// an open (a file, not a terminal) and of a send (nobody takes the bytes before the deadline).
TEST_F(ExportsSeamTest, ACleanupThatFailsTooLeavesTheFirstFailureInErrno) {
  seam_.calls().close = [](int fd) {
    RealSerialCalls().close(fd);
    return errno = EIO, -1;
  };
  seam_.calls().flock = [](int fd, int operation) {
    if (operation == LOCK_UN) return errno = EINTR, -1;
    return RealSerialCalls().flock(fd, operation);
  };
  seam_.calls().flush_output = [](int) { return errno = EIO, -1; };

  const test::TemporaryFolder folder("vantrel-cleanup");
  const test::ScopedPortMapping com1(1, folder.Write("file", "").string());
  errno = EDOM;
  EXPECT_EQ(SER_OPEN(1, 9600), 0);
  EXPECT_EQ(errno, ENOTTY) << std::strerror(errno);

  test::PtyPair device;
  const test::ScopedPortMapping com2(2, device.path());
  ASSERT_EQ(SER_OPEN(2, 9600), -1);
  device.Fill('f');
  const VNTRLK05_TEXT text = SysAllocStringByteLen("late", 4);
  errno = EDOM;
  SER_RAWSEND_BV(text);
  const int error = errno;
  SysFreeString(text);
  EXPECT_EQ(error, ETIMEDOUT) << std::strerror(error);
}

}  // namespace
}  // namespace vantrel
