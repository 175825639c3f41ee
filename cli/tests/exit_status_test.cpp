/*
 * Tests for the failure reports a send prints: each error code from an open, a line setting or a
 * write is mapped to an exit status and a message that names the port and its device, with a hint
 * where one helps. A label with a port number reads "COM3 (/dev/ttyUSB0)", and a label with port 0
 * names the device alone. Network labels get statuses and wordings of their own. The permission
 * tests read a real file's owner, group and mode. A last test checks that ExitStatusTable lists
 * each status number once.
 */
#include "exit_status.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "network/network_address.h"
#include "posix/device_ownership.h"
#include "serial_channel.h"
#include "support/temporary_folder.h"

namespace vantrel::cli {
namespace {

// Builds codes in the generic category, so each case names a plain errno value; the last
// OpenFailure case checks that the system category maps the same way.
std::error_code Errno(int value) {
  return {value, std::generic_category()};
}

// Port 3 on a named device, so every message below starts with "COM3 (/dev/ttyUSB0)".
const PortLabel kCom3{3, "/dev/ttyUSB0"};

TEST(OpenFailureTest, EachCauseHasItsStatusAndNamesPortAndDevice) {
  struct Case {
    std::error_code error;
    ExitStatus status;
    std::string first_line;
  };
  // Only each message's first line is compared (see the loop), so that hints which may follow,
  // such as the ENOENT one, don't matter here.
  const Case cases[] = {
      {Errno(ENOENT), ExitStatus::kNoSuchDevice, "COM3 (/dev/ttyUSB0): no such device\n"},
      {Errno(ENXIO), ExitStatus::kNoSuchDevice, "COM3 (/dev/ttyUSB0): no such device\n"},
      {Errno(ENODEV), ExitStatus::kNoSuchDevice, "COM3 (/dev/ttyUSB0): no such device\n"},
      {Errno(EBUSY), ExitStatus::kBusy, "COM3 (/dev/ttyUSB0): busy, held by another program\n"},
      {Errno(EWOULDBLOCK), ExitStatus::kBusy,
       "COM3 (/dev/ttyUSB0): busy, held by another program\n"},
      {Errno(EACCES), ExitStatus::kPermissionDenied, "COM3 (/dev/ttyUSB0): permission denied\n"},
      {Errno(EPERM), ExitStatus::kPermissionDenied, "COM3 (/dev/ttyUSB0): permission denied\n"},
      {Errno(ENOTTY), ExitStatus::kNotSerialDevice, "COM3 (/dev/ttyUSB0): not a serial device\n"},
      {Errno(EMFILE), ExitStatus::kFailure,
       "COM3 (/dev/ttyUSB0): cannot open: " + Errno(EMFILE).message() + "\n"},
      // The Windows build reports the same errno values in the system category.
      {std::error_code(EACCES, std::system_category()), ExitStatus::kPermissionDenied,
       "COM3 (/dev/ttyUSB0): permission denied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    const Failure failure = OpenFailure(kCom3, c.error);
    EXPECT_EQ(failure.status, c.status);
    // Keeps the text up to and including the first newline. If a message had no newline, find
    // would give npos and npos + 1 would wrap to 0, so the compared text would be empty and the
    // case would fail.
    EXPECT_EQ(failure.message.substr(0, failure.message.find('\n') + 1), c.first_line);
  }
}

TEST(OpenFailureTest, HintsFitTheCause) {
  // For a numbered port, a missing device hints at VANTREL_COM3=, the setting that maps port 3 to
  // a device.
  EXPECT_NE(OpenFailure(kCom3, Errno(ENOENT)).message.find("VANTREL_COM3="), std::string::npos);
  // A device named directly has no port to map.
  const Failure direct = OpenFailure({0, "/dev/ttyUSB0"}, Errno(ENOENT));
  // The whole message is compared, which shows there is no hint line at all.
  EXPECT_EQ(direct.message, "/dev/ttyUSB0: no such device\n");
}

// Joining dialout helps only where the device's group is dialout; elsewhere the hint names who
// owns the device and its mode.
TEST(PermissionHintTest, NamesTheRealCause) {
  struct Case {
    std::optional<DeviceOwnership> ownership;
    std::string expected;
  };
  // Only the dialout group gets the join advice. Any other group names the owner, group and mode
  // in octal and rwx form, so 0620 gives rw--w----. With no ownership known, the hint is empty.
  const Case cases[] = {
      {DeviceOwnership{"root", "dialout", 0660},
       "hint: the device belongs to the dialout group; join it with\n"
       "  sudo usermod -aG dialout $USER\n"
       "and log in again\n"},
      {DeviceOwnership{"root", "tty", 0620},
       "hint: the device belongs to user root and group tty, mode 0620 (rw--w----)\n"},
      {DeviceOwnership{"ada", "uucp", 0600},
       "hint: the device belongs to user ada and group uucp, mode 0600 (rw-------)\n"},
      {DeviceOwnership{"1234", "5678", 0755},
       "hint: the device belongs to user 1234 and group 5678, mode 0755 (rwxr-xr-x)\n"},
      {std::nullopt, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PermissionHint(c.ownership), c.expected);
  }
}

// The message for a refused device reads the device's own owner, group and mode.
TEST(OpenFailureTest, PermissionDeniedNamesTheDevicesOwnership) {
  const test::TemporaryFolder folder("vantrel-permission");
  const std::string device = folder.Write("device", "");
  // The mode is set by hand so the ownership read back can be checked exactly (0604 below).
  ASSERT_EQ(chmod(device.c_str(), 0604), 0);
  const passwd* user = getpwuid(geteuid());
  const group* owners = getgrgid(getegid());
  ASSERT_NE(user, nullptr);
  ASSERT_NE(owners, nullptr);
  // Skipped when the effective group is dialout, the one group whose hint takes the other form.
  if (std::string(owners->gr_name) == "dialout") GTEST_SKIP() << "this user's group is dialout";

  const std::optional<DeviceOwnership> ownership = ReadOwnership(device);
  ASSERT_TRUE(ownership);
  EXPECT_EQ(ownership->owner, user->pw_name);
  EXPECT_EQ(ownership->group, owners->gr_name);
  EXPECT_EQ(ownership->mode, 0604u);
  EXPECT_EQ(OpenFailure({3, device}, Errno(EACCES)).message,
            "COM3 (" + device + "): permission denied\n" + PermissionHint(ownership));
  // A path that doesn't exist has no ownership, so the permission message ends with no hint line,
  // just as PermissionHint(nullopt) gives "".
  const std::string missing = folder.path() / "missing";
  EXPECT_FALSE(ReadOwnership(missing));
  EXPECT_EQ(OpenFailure({3, missing}, Errno(EACCES)).message,
            "COM3 (" + missing + "): permission denied\n");
}

// A port whose default device is the system console is refused, with the two ways to choose
// that device on purpose.
TEST(OpenFailureTest, SystemConsoleAsADefaultIsNamedWithTheWaysToChooseIt) {
  // A default device that is the system console counts as no such device. The hint names the
  // port's variable and --device, both with that device.
  const Failure failure =
      OpenFailure({1, "/dev/ttyS0"}, make_error_code(ChannelError::kSystemConsole));
  EXPECT_EQ(failure.status, ExitStatus::kNoSuchDevice);
  EXPECT_EQ(failure.message,
            "COM1 (/dev/ttyS0): the system console, not used as a port unless chosen on purpose\n"
            "hint: to send to it all the same, set VANTREL_COM1=/dev/ttyS0 or name it with "
            "--device /dev/ttyS0\n");
}

TEST(OpenFailureTest, BusyNamesTheHolders) {
  // Holders are listed in the order given, as "name (pid N)", joined by commas.
  const Failure failure = OpenFailure(kCom3, Errno(EBUSY), {{412, "minicom"}, {9000, "socat"}});
  EXPECT_EQ(failure.message,
            "COM3 (/dev/ttyUSB0): busy, held by another program: minicom (pid 412), "
            "socat (pid 9000)\n");
}

TEST(OpenFailureTest, NetworkFailuresHaveStatusesOfTheirOwn) {
  // The device here is a network address; the message puts it where a device path would go.
  const PortLabel com1{1, "rfc2217://display.local:2001"};
  struct Case {
    std::error_code error;
    ExitStatus status;
    std::string message;
  };
  // Each network error has a status of its own. EBUSY on a network label reads as the server
  // serving another client, not as a local holder.
  const Case cases[] = {
      {NetworkError::kMalformedAddress, ExitStatus::kHostNotFound,
       "COM1 (rfc2217://display.local:2001): malformed network address: write "
       "rfc2217://HOST:PORT or tcp://HOST:PORT\n"},
      {NetworkError::kHostNotFound, ExitStatus::kHostNotFound,
       "COM1 (rfc2217://display.local:2001): host not found\n"},
      {Errno(ECONNREFUSED), ExitStatus::kNoConnection,
       "COM1 (rfc2217://display.local:2001): cannot connect: " + Errno(ECONNREFUSED).message() +
           "\n"},
      {Errno(ENETUNREACH), ExitStatus::kNoConnection,
       "COM1 (rfc2217://display.local:2001): cannot connect: " + Errno(ENETUNREACH).message() +
           "\n"},
      {NetworkError::kNoAnswer, ExitStatus::kNoConnection,
       "COM1 (rfc2217://display.local:2001): cannot connect: no answer from the host\n"},
      {NetworkError::kBrokenTelnet, ExitStatus::kProtocolFailure,
       "COM1 (rfc2217://display.local:2001): the server broke the Telnet protocol\n"},
      {NetworkError::kNotRfc2217, ExitStatus::kProtocolFailure,
       "COM1 (rfc2217://display.local:2001): " +
           std::error_code(NetworkError::kNotRfc2217).message() + "\n"},
      {NetworkError::kNoReply, ExitStatus::kProtocolFailure,
       "COM1 (rfc2217://display.local:2001): " + std::error_code(NetworkError::kNoReply).message() +
           "\n"},
      // The server hung up at once: its port is another client's, and no local program holds it.
      {Errno(EBUSY), ExitStatus::kBusy,
       "COM1 (rfc2217://display.local:2001): busy, the server serves another client\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    const Failure failure = OpenFailure(com1, c.error);
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.message, c.message);
  }
}

// Only ENOTTY from the settings makes a non-serial device; any other refusal, such as EIO, is a
// plain failure.
TEST(SettingFailureTest, ANonTerminalIsNoSerialDevice) {
  EXPECT_EQ(SettingFailure(kCom3, Errno(ENOTTY)).status, ExitStatus::kNotSerialDevice);
  EXPECT_EQ(SettingFailure(kCom3, Errno(EIO)).status, ExitStatus::kFailure);
}

TEST(SettingFailureTest, AServerThatRefusesASettingBreaksTheProtocol) {
  // A refused setting from a server is a protocol failure. Port 0 means the address alone heads
  // the message.
  const Failure failure =
      SettingFailure({0, "rfc2217://kiosk:2001"}, NetworkError::kSettingRefused);
  EXPECT_EQ(failure.status, ExitStatus::kProtocolFailure);
  EXPECT_EQ(failure.message,
            "rfc2217://kiosk:2001: cannot apply the line settings: the server refused the line "
            "setting\n");
}

// Written 120 of a total of 4096: a timeout says "the port took 120 of 4096", and every other
// write failure says "120 of 4096 bytes were taken".
TEST(WriteFailureTest, SaysHowManyBytesWereTaken) {
  struct Case {
    std::error_code error;
    ExitStatus status;
    std::string message;
  };
  const Case cases[] = {
      {std::make_error_code(std::errc::timed_out), ExitStatus::kWriteTimedOut,
       "COM3 (/dev/ttyUSB0): write timed out; the port took 120 of 4096 bytes\n"},
      {Errno(EIO), ExitStatus::kDeviceGone,
       "COM3 (/dev/ttyUSB0): device gone (" + Errno(EIO).message() +
           "); 120 of 4096 bytes were taken\n"},
      {Errno(ENXIO), ExitStatus::kDeviceGone,
       "COM3 (/dev/ttyUSB0): device gone (" + Errno(ENXIO).message() +
           "); 120 of 4096 bytes were taken\n"},
      {Errno(ENOSPC), ExitStatus::kFailure,
       "COM3 (/dev/ttyUSB0): write failed (" + Errno(ENOSPC).message() +
           "); 120 of 4096 bytes were taken\n"},
      // Network ports.
      {NetworkError::kConnectionClosed, ExitStatus::kDeviceGone,
       "COM3 (/dev/ttyUSB0): device gone (connection closed by the server); 120 of 4096 bytes "
       "were taken\n"},
      {Errno(ENOTCONN), ExitStatus::kDeviceGone,
       "COM3 (/dev/ttyUSB0): device gone (" + Errno(ENOTCONN).message() +
           "); 120 of 4096 bytes were taken\n"},
      {NetworkError::kBrokenTelnet, ExitStatus::kProtocolFailure,
       "COM3 (/dev/ttyUSB0): write failed (the server broke the Telnet protocol); 120 of 4096 "
       "bytes were taken\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    const Failure failure = WriteFailure(kCom3, c.error, 120, 4096);
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.message, c.message);
  }
}

// A raw port server turns a client away after the first bytes have gone out: as busy as at the
// open, while a device's own EBUSY stays a failed write.
TEST(WriteFailureTest, AServerThatTurnsTheSenderAwayIsBusy) {
  const Failure network = WriteFailure({0, "tcp://kiosk:4001"}, Errno(EBUSY), 0, 4096);
  EXPECT_EQ(network.status, ExitStatus::kBusy);
  EXPECT_EQ(network.message, "tcp://kiosk:4001: busy, the server serves another client\n");
  EXPECT_EQ(WriteFailure(kCom3, Errno(EBUSY), 0, 4096).status, ExitStatus::kFailure);
}

TEST(ExitStatusTableTest, ListsEveryStatusOnce) {
  const std::string table = ExitStatusTable();
  // Walks every number from 0 up to kProtocolFailure's. The row "\n  N " must appear, and find
  // equal to rfind means it appears once. The leading newline means the first row has to follow
  // one.
  for (int status = 0; status <= static_cast<int>(ExitStatus::kProtocolFailure); ++status) {
    const std::string line = "\n  " + std::to_string(status) + " ";
    EXPECT_NE(table.find(line), std::string::npos) << status;
    EXPECT_EQ(table.find(line), table.rfind(line)) << status;
  }
}

}  // namespace
}  // namespace vantrel::cli
