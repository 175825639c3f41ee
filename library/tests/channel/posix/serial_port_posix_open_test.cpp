// The Linux device back-end's opens through the channel: one holder at a time, whoever it is and
// however it ends, against real pseudo-terminals; and what is no serial port.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "serial_channel.h"
#include "support/forked_process.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/temporary_folder.h"

namespace vantrel {
namespace {

// The channel opens a pseudo-terminal's slave.
class PortHoldTest : public ::testing::Test {
 protected:
  test::PtyPair pty_;
  const std::string path_ = pty_.path();
  SerialChannel channel_;
};

// Opens path and closes it again in a child process acting as user ("" for the test's own):
// 0 when it opened, otherwise the error number of the failure.
int OpenAs(const std::string& user, const std::string& path) {
  return test::RunAs(user, [&] {
    SerialChannel other;
    if (!other.OpenDevicePath(path.c_str())) return other.LastError().value();
    other.Close();
    return 0;
  });
}

bool OpensInAnotherProcess(const std::string& path) {
  return OpenAs("", path) == 0;
}

TEST_F(PortHoldTest, PortIsExclusiveUntilClosed) {
  {
    const test::ScopedPortMapping com5(5, path_);
    ASSERT_TRUE(channel_.Open("COM5")) << channel_.LastError().message();
  }

  SerialChannel second;
  EXPECT_FALSE(second.OpenDevicePath(path_.c_str()));
  EXPECT_EQ(second.LastError(), std::errc::device_or_resource_busy);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_FALSE(OpensInAnotherProcess(path_));
  // An open on an open channel fails and keeps the port it holds.
  EXPECT_FALSE(channel_.OpenDevicePath(path_.c_str()));
  EXPECT_TRUE(channel_.IsOpen());

  ASSERT_TRUE(channel_.Close());
  EXPECT_TRUE(OpensInAnotherProcess(path_));
  EXPECT_TRUE(second.OpenDevicePath(path_.c_str()));
  EXPECT_TRUE(second.Close());
}

// However its holder ends, killed or leaving without a close, the port is free at once for an
// ordinary user and for root alike; while it is held, both are refused.
TEST_F(PortHoldTest, PortIsFreeOnceItsHolderIsGoneAndRefusedWhileHeld) {
  // Everybody may open the pseudo-terminal, as the dialout group may open a serial port.
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  std::vector<std::string> users = {test::NonRootUser()};
  if (test::RunsAsRoot()) users.push_back("");  // root itself
  enum class End { kKilled, kLeavesWithoutClosing };
  for (const std::string& holder : users) {
    for (const std::string& opener : users) {
      for (End end : {End::kKilled, End::kLeavesWithoutClosing}) {
        SCOPED_TRACE("held by " + (holder.empty() ? "root" : holder) + ", opened by " +
                     (opener.empty() ? "root" : opener) +
                     (end == End::kKilled ? ", holder killed" : ", holder left"));
        test::ForkedProcess holding({.user = holder}, [&] {
          SerialChannel port;  // its port stays open when it goes
          return port.OpenDevicePath(path_.c_str()) ? 0 : port.LastError().value();
        });
        ASSERT_EQ(holding.AwaitStep(), 0);
        EXPECT_EQ(OpenAs(opener, path_), EBUSY);
        if (end == End::kKilled) {
          holding.Kill(SIGKILL);
        } else {
          holding.Leave();
        }
        holding.Wait();
        EXPECT_EQ(OpenAs(opener, path_), 0);
      }
    }
  }
}

// A child that the program forked inherits the port's descriptor: Close's own unlock is what
// frees the port while the child lives on.
TEST_F(PortHoldTest, CloseFreesThePortThatAForkedChildStillHolds) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  test::ForkedProcess child({}, [] { return 0; });
  ASSERT_EQ(child.AwaitStep(), 0);
  ASSERT_TRUE(channel_.Close());
  EXPECT_TRUE(channel_.OpenDevicePath(path_.c_str())) << channel_.LastError().message();
  EXPECT_TRUE(channel_.Close());
  EXPECT_TRUE(OpensInAnotherProcess(path_));
}

// A child forked after the open, which never opened the port itself, holds nothing of it: the
// port is free once its holder is gone however long the child lives, and the child can neither
// write to it nor release it from under its parent.
TEST_F(PortHoldTest, AChildForkedAfterTheOpenHoldsNothingOfThePort) {
  test::ForkedProcess holding({}, [&] {
    SerialChannel port;
    return port.OpenDevicePath(path_.c_str()) ? test::LeftBehind::Fork() : -2;
  });
  {
    const test::LeftBehind idle(holding.AwaitStep());
    ASSERT_GT(idle.pid(), 0);
    holding.Kill(SIGKILL);
    holding.Wait();
    EXPECT_TRUE(OpensInAnotherProcess(path_));
  }

  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  const int in_child = test::RunAs("", [&] {
    if (channel_.Write("x", 1)) return 1;
    if (channel_.LastError() != std::errc::bad_file_descriptor) return 2;
    return channel_.Close() ? 0 : 3;
  });
  EXPECT_EQ(in_child, 0) << "1: the child wrote, 2: another error, 3: its close failed";
  EXPECT_FALSE(OpensInAnotherProcess(path_));
  ASSERT_TRUE(channel_.Write("y", 1));
  EXPECT_EQ(pty_.Read(1), "y");
  EXPECT_TRUE(channel_.Close());
}

TEST_F(PortHoldTest, OpenFailsOnWhatIsNoSerialPort) {
  const test::TemporaryFolder folder("vantrel-not-a-tty");
  const std::string file = folder.Write("file", "").string();
  struct Case {
    const char* path;
    std::errc expected;
  };
  for (const Case& c : {Case{file.c_str(), std::errc::inappropriate_io_control_operation},
                        Case{"/nonexistent/port", std::errc::no_such_file_or_directory}}) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(channel_.OpenDevicePath(c.path));
    EXPECT_EQ(channel_.LastError(), c.expected);
    EXPECT_FALSE(channel_.IsOpen());
  }
  EXPECT_FALSE(channel_.Open("LPT1"));
  EXPECT_EQ(channel_.LastError(), std::errc::no_such_device);
  // The file's lock was released: it can be locked again.
  EXPECT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  EXPECT_TRUE(channel_.Close());
}

}  // namespace
}  // namespace vantrel
