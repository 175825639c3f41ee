#include "exit_status.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "serial_channel.h"

namespace vantrel::cli {
namespace {

std::error_code Errno(int value) {
  return {value, std::generic_category()};
}

const PortLabel kCom3{"COM3", "/dev/ttyUSB0"};

TEST(OpenFailureTest, EachCauseHasItsStatusAndNamesPortAndDevice) {
  struct Case {
    std::error_code error;
    ExitStatus status;
    std::string first_line;
  };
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
    EXPECT_EQ(failure.message.substr(0, failure.message.find('\n') + 1), c.first_line);
  }
}

TEST(OpenFailureTest, HintsFitTheCause) {
  EXPECT_NE(OpenFailure(kCom3, Errno(EACCES)).message.find("dialout"), std::string::npos);
  EXPECT_NE(OpenFailure(kCom3, Errno(ENOENT)).message.find("VANTREL_COM3="), std::string::npos);
  // A device named directly has no port to map.
  const Failure direct = OpenFailure({"", "/dev/ttyUSB0"}, Errno(ENOENT));
  EXPECT_EQ(direct.message, "/dev/ttyUSB0: no such device\n");
}

// A port whose default device is the system console is refused, with the two ways to choose
// that device on purpose.
TEST(OpenFailureTest, SystemConsoleAsADefaultIsNamedWithTheWaysToChooseIt) {
  const Failure failure =
      OpenFailure({"COM1", "/dev/ttyS0"}, make_error_code(ChannelError::kSystemConsole));
  EXPECT_EQ(failure.status, ExitStatus::kNoSuchDevice);
  EXPECT_EQ(failure.message,
            "COM1 (/dev/ttyS0): the system console, not used as a port unless chosen on purpose\n"
            "hint: to send to it all the same, set VANTREL_COM1=/dev/ttyS0 or name it with "
            "--device /dev/ttyS0\n");
}

TEST(OpenFailureTest, BusyNamesTheHolders) {
  const Failure failure = OpenFailure(kCom3, Errno(EBUSY), {{412, "minicom"}, {9000, "socat"}});
  EXPECT_EQ(failure.message,
            "COM3 (/dev/ttyUSB0): busy, held by another program: minicom (pid 412), "
            "socat (pid 9000)\n");
}

TEST(SettingFailureTest, ANonTerminalIsNoSerialDevice) {
  EXPECT_EQ(SettingFailure(kCom3, Errno(ENOTTY)).status, ExitStatus::kNotSerialDevice);
  EXPECT_EQ(SettingFailure(kCom3, Errno(EIO)).status, ExitStatus::kFailure);
}

TEST(WriteFailureTest, SaysHowManyBytesWereTaken) {
  struct Case {
    std::error_code error;
    ExitStatus status;
    std::string message;
  };
  const Case cases[] = {
      {std::make_error_code(std::errc::timed_out), ExitStatus::kWriteTimedOut,
       "COM3 (/dev/ttyUSB0): write timed out; 120 of 4096 bytes were taken\n"},
      {Errno(EIO), ExitStatus::kDeviceGone,
       "COM3 (/dev/ttyUSB0): device gone (" + Errno(EIO).message() +
           "); 120 of 4096 bytes were taken\n"},
      {Errno(ENXIO), ExitStatus::kDeviceGone,
       "COM3 (/dev/ttyUSB0): device gone (" + Errno(ENXIO).message() +
           "); 120 of 4096 bytes were taken\n"},
      {Errno(ENOSPC), ExitStatus::kFailure,
       "COM3 (/dev/ttyUSB0): write failed (" + Errno(ENOSPC).message() +
           "); 120 of 4096 bytes were taken\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message());
    const Failure failure = WriteFailure(kCom3, c.error, 120, 4096);
    EXPECT_EQ(failure.status, c.status);
    EXPECT_EQ(failure.message, c.message);
  }
}

TEST(ExitStatusTableTest, ListsEveryStatusOnce) {
  const std::string table = ExitStatusTable();
  for (int status = 0; status <= static_cast<int>(ExitStatus::kDeviceGone); ++status) {
    const std::string line = "\n  " + std::to_string(status) + " ";
    EXPECT_NE(table.find(line), std::string::npos) << status;
    EXPECT_EQ(table.find(line), table.rfind(line)) << status;
  }
}

}  // namespace
}  // namespace vantrel::cli
