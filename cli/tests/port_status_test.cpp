#include "posix/port_status.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "support/forked_process.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/scoped_serial_calls.h"
#include "support/temporary_folder.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

// A fixture with a folder of its own, as dir_.
class TempDir : public ::testing::Test {
 protected:
  void Write(const fs::path& path, const std::string& text) { folder_.Write(path, text); }
  const test::TemporaryFolder folder_{"vantrel-ports"};
  const fs::path dir_ = folder_.path();
};

using TtyDriverForTest = TempDir;

TEST_F(TtyDriverForTest, FindsTheDriverByMajorAndMinorRange) {
  Write(dir_ / "drivers",
        "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
        "serial               /dev/ttyS       4 64-111 serial\n"
        "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
        "usbserial            /dev/ttyUSB   188 0-511 serial\n");
  struct Case {
    unsigned major, minor;
    std::string expected;
  };
  const Case cases[] = {
      {4, 64, "serial"},     {4, 111, "serial"},    {4, 112, ""},       {4, 63, ""},
      {136, 7, "pty_slave"}, {188, 0, "usbserial"}, {5, 0, "/dev/tty"}, {1, 3, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TtyDriverFor(c.major, c.minor, dir_ / "drivers"), c.expected)
        << c.major << ":" << c.minor;
  }
  EXPECT_EQ(TtyDriverFor(4, 64, dir_ / "missing"), "");
}

using FindHoldersTest = TempDir;

TEST_F(FindHoldersTest, NamesEachProcessWithADescriptorOnTheFile) {
  const fs::path device = dir_ / "device";
  const fs::path other = dir_ / "other";
  Write(device, "");
  Write(other, "");
  const fs::path proc = dir_ / "proc";
  // A process table in miniature: descriptors are links to the files they hold.
  auto process = [&](const std::string& pid, const std::string& comm,
                     std::initializer_list<fs::path> files) {
    Write(proc / pid / "comm", comm + "\n");
    fs::create_directories(proc / pid / "fd");
    int fd = 0;
    for (const fs::path& file : files) {
      fs::create_symlink(file, proc / pid / "fd" / std::to_string(fd++));
    }
  };
  process("812", "minicom", {other, device});
  process("77", "socat", {device});
  process("90", "bash", {other});
  process(std::to_string(getpid()), "itself", {device});  // this program is no holder
  Write(proc / "self" / "comm", "not a pid\n");

  const std::vector<Holder> holders = FindHolders(device, proc);
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(holders[0].pid, 77);
  EXPECT_EQ(holders[0].command, "socat");
  EXPECT_EQ(holders[1].pid, 812);
  EXPECT_EQ(holders[1].command, "minicom");
  EXPECT_TRUE(FindHolders(dir_ / "missing", proc).empty());
}

using FindLockHoldersTest = TempDir;

// The kernel's lists of locks per descriptor in miniature, with the device numbers of a real
// file.
TEST_F(FindLockHoldersTest, NamesTheProcessesWithADescriptorThatHoldsALockOnTheFile) {
  const fs::path device = dir_ / "device";
  const fs::path other = dir_ / "other";
  Write(device, "");
  Write(other, "");
  struct stat file {};
  ASSERT_EQ(stat(device.c_str(), &file), 0);
  auto lock = [&](const std::string& kind, const std::string& pid, ino_t inode) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long>(inode));
    return "lock:\t1: " + kind + " " + pid + " " + numbers + " 0 EOF\n";
  };
  const std::string flock = lock("FLOCK  ADVISORY  WRITE", "412", file.st_ino);
  const fs::path proc = dir_ / "proc";
  struct Descriptor {
    fs::path file;
    std::string locks;  // the "lock:" lines of its fdinfo file
  };
  auto process = [&](const std::string& pid, const std::string& comm,
                     std::initializer_list<Descriptor> descriptors) {
    Write(proc / pid / "comm", comm + "\n");
    fs::create_directories(proc / pid / "fd");
    int fd = 0;
    for (const Descriptor& descriptor : descriptors) {
      fs::create_symlink(descriptor.file, proc / pid / "fd" / std::to_string(fd));
      Write(proc / pid / "fdinfo" / std::to_string(fd++),
            "pos:\t0\nflags:\t02\n" + descriptor.locks);
    }
  };
  process("412", "vantrel", {{other, ""}, {device, flock}});
  // A child that its parent's lock passed to with the descriptor: the kernel still names the
  // parent's pid in the line, but the child is who holds it.
  process("413", "vantrel", {{device, flock}});
  process("77", "minicom", {{device, lock("POSIX  ADVISORY  WRITE", "77", file.st_ino)}});
  process("78", "ofd", {{device, lock("OFDLCK ADVISORY  READ ", "-1", file.st_ino)}});
  process("80", "reader", {{device, ""}});  // open, no lock
  process("81", "waiter", {{device, lock("-> FLOCK  ADVISORY  WRITE", "81", file.st_ino)}});
  process("90", "bash", {{other, lock("FLOCK  ADVISORY  WRITE", "90", file.st_ino + 1)}});
  process("91", "\x1b]0;owned\x07", {{device, flock}});
  process(std::to_string(getpid()), "itself", {{device, flock}});

  const std::vector<Holder> holders = FindLockHolders(device, proc);
  std::vector<std::pair<int, std::string>> named;
  for (const Holder& holder : holders) named.emplace_back(holder.pid, holder.command);
  const std::vector<std::pair<int, std::string>> expected = {
      {77, "minicom"}, {78, "ofd"}, {91, "\\x1b]0;owned\\x07"}, {412, "vantrel"}, {413, "vantrel"}};
  EXPECT_EQ(named, expected);
  EXPECT_TRUE(FindLockHolders(dir_ / "missing", proc).empty());
}

// For real: a process takes a port's lock, forks a child that keeps the descriptor, and is
// killed. The port is named by the child, under its name (escaped), not by the dead pid.
TEST(FindBusyHoldersTest, NamesTheLiveChildThatKeepsALockItsParentTook) {
  const test::PtyPair port;
  test::ForkedProcess parent({}, [&] {
    if (prctl(PR_SET_NAME, "held\x1b[2J") != 0) return -2;  // the child inherits it
    const int fd = open(port.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd == -1 || flock(fd, LOCK_EX | LOCK_NB) != 0) return -3;
    return test::LeftBehind::Fork();
  });
  const test::LeftBehind child(parent.AwaitStep());
  ASSERT_GT(child.pid(), 0);
  parent.Kill(SIGKILL);
  parent.Wait();

  const std::vector<Holder> holders = FindBusyHolders(port.path());
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, child.pid());
  EXPECT_EQ(holders[0].command, "held\\x1b[2J");
}

// Which device is the console comes from the kernel's list, here a file of the test's own that
// names a pseudo-terminal and /dev/ttyS1. The default device of a port is only looked at, never
// opened.
TEST_F(TempDir, PortsReportMarksTheSystemConsole) {
  const test::PtyPair terminal;
  test::ScopedSerialCalls seam;
  const std::string consoles =
      folder_.Write("active", "tty0 " + terminal.path().substr(5) + " ttyS1\n");
  seam.calls().consoles_file = consoles.c_str();
  test::MapEveryPortAway();
  const test::ScopedPortMapping mapped(1, terminal.path());
  const test::ScopedPortMapping by_default(2, "");

  struct Case {
    int port;
    std::string device;   // the device and where it came from
    std::string console;  // what the line says of the console before any holders; "" nothing
  };
  const Case cases[] = {
      {1, terminal.path() + " (VANTREL_COM1) [pty_slave]", ", the system console"},
      {2, "/dev/ttyS1 (default)", ", the system console: not used unless mapped"},
      {3, std::string(test::kNoDevice) + " (VANTREL_COM3)", ""},
  };
  const std::string report = PortsReport();
  for (const Case& c : cases) {
    const size_t start = report.find("COM" + std::to_string(c.port) + " ");
    ASSERT_NE(start, std::string::npos) << report;
    const std::string line = report.substr(start, report.find('\n', start) - start);
    EXPECT_NE(line.find(" " + c.device), std::string::npos) << line;
    if (c.console.empty()) {
      EXPECT_EQ(line.find("console"), std::string::npos) << line;
    } else {
      const size_t mark = line.find(c.console);
      ASSERT_NE(mark, std::string::npos) << line;
      const size_t after = mark + c.console.size();
      EXPECT_TRUE(after == line.size() || line[after] == ',') << line;
    }
  }
}

TEST(InspectDeviceTest, TellsFilesDevicesAndTerminalsApart) {
  const DeviceFacts null = InspectDevice("/dev/null");
  EXPECT_TRUE(null.exists);
  EXPECT_TRUE(null.character_device);
  EXPECT_EQ(null.tty_driver, "");

  const DeviceFacts missing = InspectDevice("/nonexistent/ttyS9");
  EXPECT_FALSE(missing.exists);
  EXPECT_FALSE(missing.accessible);

  const DeviceFacts file = InspectDevice("/proc/self/exe");
  EXPECT_TRUE(file.exists);
  EXPECT_FALSE(file.character_device);
}

}  // namespace
}  // namespace vantrel::cli
