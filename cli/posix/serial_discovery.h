// The serial devices present on the machine that a port could be mapped to (USB adapters and
// modems), found in /dev and sysfs without opening any of them.
#pragma once

#include <string>
#include <vector>

namespace vantrel::cli {

struct SerialDevice {
  std::string path;   // the device, such as "/dev/ttyUSB0"
  std::string by_id;  // its stable name under /dev/serial/by-id, or ""
  // What its USB device says of itself in sysfs; each "" when it says nothing.
  std::string vendor_id;   // "0403"
  std::string product_id;  // "6001"
  std::string maker;       // "FTDI"
  std::string product;     // "FT232R USB UART"
  std::string serial;      // "A50285BI"
  friend bool operator==(const SerialDevice&, const SerialDevice&) = default;
};

// The devices /dev/ttyUSB*, /dev/ttyACM* and those /dev/serial/by-id links to, in order of their
// paths, with their USB device's ids and strings from /sys/class/tty/NAME/device and the
// folders above it. root stands for "/" (a tree of the same shape in tests); the paths given
// back are the ones on the system itself, without root.
std::vector<SerialDevice> DiscoverSerialDevices(const std::string& root = "/");

// The lines `vantrel ports` adds for the devices that no port maps: each with what is known of
// it and the VANTREL_COMn line that would map it to a port left free (one whose device does not
// exist), its by-id name preferred as it survives replugging. root as for
// DiscoverSerialDevices.
std::string UnmappedDevicesReport(const std::string& root = "/");

}  // namespace vantrel::cli
