#include "posix/serial_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "support/port_map.h"
#include "support/temporary_folder.h"

namespace vantrel::cli {

// Found by the test's comparisons, so it lives beside SerialDevice.
void PrintTo(const SerialDevice& d, std::ostream* os) {
  *os << "{" << d.path << ", " << d.by_id << ", " << d.vendor_id << ":" << d.product_id << ", "
      << d.maker << ", " << d.product << ", " << d.serial << "}";
}

namespace {

namespace fs = std::filesystem;

// A machine's /dev and /sys in miniature: an FTDI adapter (ttyUSB0, with a by-id link), an
// Arduino board (ttyACM0, its product string missing), a ttyUSB1 that sysfs says nothing of, and
// a ttyS0, which is not looked for. Devices are plain files here; sysfs links are relative, as
// the kernel makes them.
class SerialDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyACM0", "ttyS0"})
      folder_.Write(dev_ / name, "");
    fs::create_directories(dev_ / "serial/by-id");
    fs::create_symlink("../../ttyUSB0", dev_ / "serial/by-id" / kFtdiById);

    const fs::path usb = root_ / "sys/devices/pci0000:00/0000:00:14.0/usb1";
    UsbDevice(usb / "1-2", {{"idVendor", "0403"},
                            {"idProduct", "6001"},
                            {"manufacturer", "FTDI"},
                            {"product", "FT232R USB UART"},
                            {"serial", "A50285BI"}});
    UsbDevice(usb / "1-3", {{"idVendor", "2341"},
                            {"idProduct", "0043"},
                            {"manufacturer", "Arduino (www.arduino.cc)"},
                            {"serial", "75833353035351A0D1A1"}});
    // A usb-serial adapter's tty hangs below a port of its own; a modem's below the interface.
    TtyClass("ttyUSB0", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0");
    TtyClass("ttyACM0", "../../../devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0");
  }

  void UsbDevice(const fs::path& folder,
                 std::initializer_list<std::pair<const char*, const char*>> files) {
    for (const auto& [name, text] : files) folder_.Write(folder / name, std::string(text) + "\n");
  }
  void TtyClass(const std::string& name, const std::string& device) {
    const fs::path tty = root_ / "sys/class/tty" / name;
    fs::create_directories(tty);
    fs::create_directories(tty / device);
    fs::create_symlink(device, tty / "device");
  }

  static constexpr char kFtdiById[] = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  const test::TemporaryFolder folder_{"vantrel-discovery"};
  const fs::path root_ = folder_.path();
  const fs::path dev_ = root_ / "dev";
};

TEST_F(SerialDiscoveryTest, FindsUsbSerialDevicesWithWhatSysfsSaysOfThem) {
  const std::string by_id = std::string("/dev/serial/by-id/") + kFtdiById;
  const std::vector<SerialDevice> expected = {
      {"/dev/ttyACM0", "", "2341", "0043", "Arduino (www.arduino.cc)", "", "75833353035351A0D1A1"},
      {"/dev/ttyUSB0", by_id, "0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"},
      {"/dev/ttyUSB1", "", "", "", "", "", ""},
  };
  EXPECT_EQ(DiscoverSerialDevices(root_), expected);
  EXPECT_TRUE(DiscoverSerialDevices(root_ / "nothing").empty());
}

// Each device that no port maps (directly or through its by-id link) gets the line for a port
// whose device is not there; ports mapped to a device that exists, or to an address, are taken.
TEST_F(SerialDiscoveryTest, OffersAFreePortForEachDeviceNoPortMaps) {
  test::MapEveryPortAway();
  const test::ScopedPortMapping usb1(2, dev_ / "ttyUSB1");
  const test::ScopedPortMapping network(3, "tcp://127.0.0.1:4000");
  EXPECT_EQ(UnmappedDevicesReport(root_),
            "\nSerial devices that no port maps, with the line that maps each:\n"
            "  /dev/ttyACM0  USB 2341:0043  Arduino (www.arduino.cc)  serial 75833353035351A0D1A1\n"
            "    VANTREL_COM1=/dev/ttyACM0\n"
            "  /dev/ttyUSB0  USB 0403:6001  FTDI  FT232R USB UART  serial A50285BI\n"
            "    VANTREL_COM4=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n");

  // With every device mapped there is nothing more to say.
  const test::ScopedPortMapping by_id(1, dev_ / "serial/by-id" / kFtdiById);
  const test::ScopedPortMapping acm(4, dev_ / "ttyACM0");
  EXPECT_EQ(UnmappedDevicesReport(root_),
            "\nNo other serial devices (/dev/ttyUSB*, /dev/ttyACM*, /dev/serial/by-id).\n");
  EXPECT_EQ(UnmappedDevicesReport(root_ / "nothing"),
            "\nNo other serial devices (/dev/ttyUSB*, /dev/ttyACM*, /dev/serial/by-id).\n");
}

TEST_F(SerialDiscoveryTest, NamesTheDeviceItselfWhenEveryPortIsTaken) {
  test::MapEveryPortAway();
  std::vector<std::unique_ptr<test::ScopedPortMapping>> taken;
  for (int port = 1; port <= 8; ++port) {
    taken.push_back(std::make_unique<test::ScopedPortMapping>(port, dev_ / "ttyS0"));
  }
  const std::string report = UnmappedDevicesReport(root_);
  EXPECT_NE(
      report.find("  /dev/ttyUSB1\n    (every port maps a device: use --device /dev/ttyUSB1)\n"),
      std::string::npos)
      << report;
}

}  // namespace
}  // namespace vantrel::cli
