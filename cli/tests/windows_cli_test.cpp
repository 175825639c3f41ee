// vantrel.exe's own parts, under Wine: the ports read from a registry key laid out as the
// system's list of serial ports and the table `vantrel ports` prints from them, and the Win32
// errors of a port as the messages and statuses they give (Wine never refuses a second opener,
// so a held port is met here by its error codes).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "exit_status.h"
#include "win32/port_registry.h"

namespace vantrel::cli {
namespace {

// A key of the test's own under HKEY_CURRENT_USER, with the values given, removed at the end.
class ScopedSerialComm {
 public:
  static constexpr char kPath[] = "Software\\VantrelTests\\SERIALCOMM";

  explicit ScopedSerialComm(const std::vector<std::pair<std::string, std::string>>& values) {
    RegDeleteTreeA(HKEY_CURRENT_USER, kPath);
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    for (const auto& [device, name] : values) {
      RegSetValueExA(key, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                     static_cast<DWORD>(name.size() + 1));
    }
    RegCloseKey(key);
  }
  ~ScopedSerialComm() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\VantrelTests"); }
};

TEST(ReadSerialCommTest, ListsThePortsInTheOrderOfTheirNumbers) {
  const ScopedSerialComm key({{"\\Device\\Serial1", "COM2"},
                              {"\\Device\\VCP0", "COM12"},
                              {"\\Device\\Serial0", "COM1"},
                              {"\\Device\\ProlificSerial0", "COM3"}});
  const std::vector<ListedPort> expected = {{"COM1", "\\Device\\Serial0", "", ""},
                                            {"COM2", "\\Device\\Serial1", "", ""},
                                            {"COM3", "\\Device\\ProlificSerial0", "", ""},
                                            {"COM12", "\\Device\\VCP0", "", ""}};
  EXPECT_EQ(ReadSerialComm(ScopedSerialComm::kPath, true), expected);
}

TEST(ReadSerialCommTest, AMissingKeyListsNone) {
  EXPECT_TRUE(ReadSerialComm("Software\\VantrelTests\\NoSuchKey", true).empty());
}

TEST(UsbIdOfTest, ReadsTheVendorAndProductOfAUsbDevice) {
  struct Case {
    const char* hardware_id;
    const char* expected;
  };
  const Case cases[] = {
      {"USB\\VID_0403&PID_6001&REV_0600", "0403:6001"},
      {"USB\\VID_067B&PID_2303", "067b:2303"},
      {"ACPI\\PNP0501", ""},
      {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", ""},
      {"USB\\VID_04", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UsbIdOf(c.hardware_id), c.expected) << c.hardware_id;
}

TEST(PortsReportTest, ShowsEachPortOfTheProgramAndTheOthersApart) {
  const std::vector<ListedPort> ports = {
      {"COM1", "\\Device\\Serial0", "Communications Port (COM1)", ""},
      {"COM3", "\\Device\\VCP0", "USB Serial Port (COM3)", "0403:6001"},
      {"COM12", "\\Device\\Silabser0", "", "10c4:ea60"}};
  // COM12 widens the port column for every row.
  EXPECT_EQ(PortsReport(ports),
            "PORT   PRESENT  SYSTEM DEVICE, NAME\n"
            "COM1   yes      \\Device\\Serial0, Communications Port (COM1)\n"
            "COM2   no       -\n"
            "COM3   yes      \\Device\\VCP0, USB Serial Port (COM3), USB 0403:6001\n"
            "COM4   no       -\n"
            "COM5   no       -\n"
            "COM6   no       -\n"
            "COM7   no       -\n"
            "COM8   no       -\n"
            "Other serial ports, reached with --device:\n"
            "COM12  yes      \\Device\\Silabser0, USB 10c4:ea60\n");
  EXPECT_EQ(PortsReport({}),
            "PORT  PRESENT  SYSTEM DEVICE, NAME\n"
            "COM1  no       -\n"
            "COM2  no       -\n"
            "COM3  no       -\n"
            "COM4  no       -\n"
            "COM5  no       -\n"
            "COM6  no       -\n"
            "COM7  no       -\n"
            "COM8  no       -\n");
}

std::error_code Win32Error(DWORD error) {
  return {static_cast<int>(error), std::system_category()};
}

TEST(OpenFailureTest, ReadsTheWin32ErrorsOfAPort) {
  struct Case {
    DWORD error;
    ExitStatus status;
    const char* message;
  };
  const char* const kNoSuchDevice =
      "COM2: no such device\nhint: vantrel ports lists the serial ports of this machine; choose "
      "one with -p, or name it with --device\n";
  const Case cases[] = {
      {ERROR_ACCESS_DENIED, ExitStatus::kBusy, "COM2: busy, held by another program\n"},
      {ERROR_SHARING_VIOLATION, ExitStatus::kBusy, "COM2: busy, held by another program\n"},
      {ERROR_FILE_NOT_FOUND, ExitStatus::kNoSuchDevice, kNoSuchDevice},
      {ERROR_PATH_NOT_FOUND, ExitStatus::kNoSuchDevice, kNoSuchDevice},
      {ERROR_INVALID_FUNCTION, ExitStatus::kNotSerialDevice, "COM2: not a serial device\n"},
  };
  for (const Case& c : cases) {
    const Failure failure = OpenFailure({2, "COM2"}, Win32Error(c.error));
    EXPECT_EQ(failure.status, c.status) << c.error;
    EXPECT_EQ(failure.message, c.message) << c.error;
  }
}

TEST(WriteFailureTest, ReadsAPortThatWentAwayAsGone) {
  for (const DWORD error :
       {ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, ERROR_OPERATION_ABORTED}) {
    const Failure failure = WriteFailure({0, "COM12"}, Win32Error(error), 3, 10);
    EXPECT_EQ(failure.status, ExitStatus::kDeviceGone) << error;
    EXPECT_EQ(failure.message.rfind("COM12: device gone (", 0), 0u) << failure.message;
  }
  EXPECT_EQ(SettingFailure({1, "COM1"}, Win32Error(ERROR_INVALID_PARAMETER)).status,
            ExitStatus::kNotSerialDevice);
}

}  // namespace
}  // namespace vantrel::cli
