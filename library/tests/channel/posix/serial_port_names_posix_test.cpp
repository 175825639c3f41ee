// How port names map to Linux devices: the environment, Wine's numbering, and the kernel's
// consoles, which are no port's default device.
#include "posix/serial_port_names_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "serial_channel.h"
#include "support/port_map.h"
#include "support/scoped_serial_calls.h"
#include "support/temporary_folder.h"

namespace vantrel {
namespace {

TEST(SerialPortNamesPosix, ComNumbersMapToTheEnvironmentOrWinesDevices) {
  ASSERT_EQ(setenv("VANTREL_COM2", "/dev/pts/77", 1), 0);
  ASSERT_EQ(setenv("VANTREL_COM3", "", 1), 0);
  unsetenv("VANTREL_COM1");
  struct Case {
    unsigned port;
    const char* path;
    bool from_environment;
  };
  for (const Case& c : {Case{1, "/dev/ttyS0", false}, Case{2, "/dev/pts/77", true},
                        Case{3, "/dev/ttyS2", false}, Case{12, "/dev/ttyS11", false}}) {
    const PortDevice device = DeviceForPort(c.port);
    EXPECT_EQ(device.path, c.path);
    EXPECT_EQ(device.from_environment, c.from_environment);
  }
  unsetenv("VANTREL_COM2");
  unsetenv("VANTREL_COM3");
}

TEST(SerialPortNamesPosix, ActiveConsolesComeFromTheKernelsList) {
  const test::TemporaryFolder folder("vantrel-consoles");
  const std::string consoles = folder.Write("active", "tty0 ttyS0\n").string();
  const std::string missing = (folder.path() / "missing").string();
  struct Case {
    const char* device;
    const std::string& list;
    bool console;
  };
  for (const Case& c : {Case{"/dev/ttyS0", consoles, true}, Case{"/dev/tty0", consoles, true},
                        Case{"/dev/ttyS1", consoles, false}, Case{"/dev/ttyS00", consoles, false},
                        Case{"/dev/pts/0", consoles, false}, Case{"ttyS0", consoles, false},
                        Case{"/dev/ttyS0", missing, false}}) {
    EXPECT_EQ(IsActiveConsole(c.device, c.list.c_str()), c.console) << c.device << " in " << c.list;
  }
}

// The devices that the back-end tried to open. A /dev/ttyS device is never really opened: the
// seam answers for it as for a port that is not there.
std::vector<std::string> g_opened;

void RecordOpensAndKeepSerialDevicesShut(test::ScopedSerialCalls& seam) {
  g_opened.clear();
  seam.calls().open = [](const char* path, int flags) {
    g_opened.push_back(path);
    if (std::string_view(path).starts_with("/dev/ttyS")) return errno = ENOENT, -1;
    return ::open(path, flags);
  };
}

// A port whose default device the kernel lists as a console is refused before anything is
// opened; the same device mapped to the port on purpose, or named directly, is opened as asked.
TEST(SerialPortNamesPosix, SystemConsoleIsNoDefaultPortButMayBeChosen) {
  const test::TemporaryFolder folder("vantrel-consoles");
  const std::string consoles = folder.Write("active", "tty0 ttyS0\n").string();
  test::ScopedSerialCalls seam;
  RecordOpensAndKeepSerialDevicesShut(seam);
  seam.calls().consoles_file = consoles.c_str();
  const test::ScopedPortMapping com1(1, "");  // an empty mapping leaves the default device
  const test::ScopedPortMapping com2(2, "");
  struct Case {
    const char* name;
    bool (*open)(SerialChannel&);
    std::error_code error;
    std::vector<std::string> opened;
  };
  const std::error_code not_there = std::make_error_code(std::errc::no_such_file_or_directory);
  const Case cases[] = {
      {"COM1, the console by default",
       [](SerialChannel& c) { return c.Open("COM1"); },
       ChannelError::kSystemConsole,
       {}},
      {"COM2, no console",
       [](SerialChannel& c) { return c.Open("COM2"); },
       not_there,
       {"/dev/ttyS1"}},
      {"COM1 mapped to the console",
       [](SerialChannel& c) {
         const test::ScopedPortMapping chosen(1, "/dev/ttyS0");
         return c.Open("COM1");
       },
       not_there,
       {"/dev/ttyS0"}},
      {"the console named directly",
       [](SerialChannel& c) { return c.OpenDevicePath("/dev/ttyS0"); },
       not_there,
       {"/dev/ttyS0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_opened.clear();
    SerialChannel channel;
    EXPECT_FALSE(c.open(channel));
    EXPECT_EQ(channel.LastError(), c.error);
    EXPECT_EQ(g_opened, c.opened);
    EXPECT_FALSE(channel.IsOpen());
  }
}

}  // namespace
}  // namespace vantrel
