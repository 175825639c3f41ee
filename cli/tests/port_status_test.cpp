#include "port_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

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

// The kernel's table of locks in miniature, with the device numbers of a real file.
TEST_F(FindLockHoldersTest, NamesTheProcessesWithALockOnTheFile) {
  const fs::path device = dir_ / "device";
  Write(device, "");
  struct stat file {};
  ASSERT_EQ(stat(device.c_str(), &file), 0);
  char here[64], elsewhere[64];
  std::snprintf(here, sizeof here, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  std::snprintf(elsewhere, sizeof elsewhere, "%02x:%02x:%lu", major(file.st_dev),
                minor(file.st_dev), static_cast<unsigned long>(file.st_ino) + 1);
  const fs::path proc = dir_ / "proc";
  Write(proc / "412" / "comm", "vantrel\n");
  Write(proc / "77" / "comm", "minicom\n");
  Write(proc / "9" / "comm", "other\n");
  Write(dir_ / "locks",
        std::string("1: FLOCK  ADVISORY  WRITE 412 ") + here + " 0 EOF\n" +
            "1: -> FLOCK  ADVISORY  WRITE 500 " + here + " 0 EOF\n" +  // waiting, holds nothing
            "2: POSIX  ADVISORY  WRITE 77 " + here + " 0 EOF\n" + "3: OFDLCK ADVISORY  READ  -1 " +
            here + " 0 EOF\n" +  // no process to name
            "4: FLOCK  ADVISORY  WRITE 9 " + elsewhere + " 0 EOF\n" + "5: FLOCK  ADVISORY  WRITE " +
            std::to_string(getpid()) + " " + here + " 0 EOF\n");

  const std::vector<Holder> holders = FindLockHolders(device, dir_ / "locks", proc);
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(holders[0].pid, 77);
  EXPECT_EQ(holders[0].command, "minicom");
  EXPECT_EQ(holders[1].pid, 412);
  EXPECT_EQ(holders[1].command, "vantrel");
  EXPECT_TRUE(FindLockHolders(dir_ / "missing", dir_ / "locks", proc).empty());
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
