// The serial ports that Windows knows, found without opening any (opening a port raises DTR,
// which resets some boards): the registry's list of serial devices, and what the device manager
// says of each.
#pragma once

#include <string>
#include <vector>

namespace vantrel::cli {

struct ListedPort {
  std::string name;           // "COM3"
  std::string device;         // the system's device behind it, "\Device\Serial0"
  std::string friendly_name;  // "USB Serial Port (COM3)", or ""
  std::string usb_id;         // "0403:6001" (vendor:product), or ""
  friend bool operator==(const ListedPort&, const ListedPort&) = default;
};

// Where the system lists its serial ports, under HKEY_LOCAL_MACHINE: a value for each, its name
// the device and its data the port name.
inline constexpr char kSerialCommKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The ports listed under the key key_path of HKEY_LOCAL_MACHINE (HKEY_CURRENT_USER when
// current_user, for tests), in the order of their numbers; none when the key is missing.
std::vector<ListedPort> ReadSerialComm(const char* key_path, bool current_user = false);

// Adds to ports the friendly names and USB ids that SetupAPI has for the ports' class.
void AddDeviceManagerNames(std::vector<ListedPort>& ports);

// The ports of kSerialCommKey with their device manager's names.
std::vector<ListedPort> ReadSerialPorts();

// "0403:6001" from a hardware id "USB\VID_0403&PID_6001&REV_0600", or "" for another.
std::string UsbIdOf(const std::string& hardware_id);

// The table of `vantrel ports` on Windows: the program's ports COM1 to COM8, each present or not,
// then the other ports listed, which --device reaches.
std::string PortsReport(const std::vector<ListedPort>& ports);

}  // namespace vantrel::cli
