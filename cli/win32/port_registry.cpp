#include "win32/port_registry.h"

#include <windows.h>
// After windows.h, which it needs.
#include <setupapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "line_rules.h"

namespace vantrel::cli {
namespace {

// The device setup class of serial and parallel ports (devguid.h's GUID_DEVCLASS_PORTS), written
// out so that no translation unit has to define the GUIDs of that header.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// The number of "COM12", or 0 for another name.
int PortNumberOf(const std::string& name) {
  if (name.size() < 4 || _strnicmp(name.c_str(), kPortNamePrefix, 3) != 0) return 0;
  char* end = nullptr;
  const long number = std::strtol(name.c_str() + 3, &end, 10);
  return *end == '\0' && number > 0 && number < 100000 ? static_cast<int>(number) : 0;
}

std::string RegistryString(HKEY key, const char* value) {
  char data[256] = {};
  DWORD type = 0, size = sizeof data - 1;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return "";
  }
  return data;
}

std::string DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
  char data[512] = {};
  if (!SetupDiGetDeviceRegistryPropertyA(devices, &device, property, nullptr,
                                         reinterpret_cast<BYTE*>(data), sizeof data - 2, nullptr)) {
    return "";
  }
  return data;  // of a list of strings, the first
}

}  // namespace

std::vector<ListedPort> ReadSerialComm(const char* key_path, bool current_user) {
  std::vector<ListedPort> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExA(current_user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return ports;
  }
  for (DWORD index = 0;; ++index) {
    char device[256];
    char name[256] = {};
    DWORD device_size = sizeof device, name_size = sizeof name - 1, type = 0;
    const LONG result = RegEnumValueA(key, index, device, &device_size, nullptr, &type,
                                      reinterpret_cast<BYTE*>(name), &name_size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    ports.push_back({name, device, "", ""});
  }
  RegCloseKey(key);
  std::sort(ports.begin(), ports.end(), [](const ListedPort& a, const ListedPort& b) {
    return PortNumberOf(a.name) != PortNumberOf(b.name)
               ? PortNumberOf(a.name) < PortNumberOf(b.name)
               : a.name < b.name;
  });
  return ports;
}

void AddDeviceManagerNames(std::vector<ListedPort>& ports) {
  HDEVINFO devices = SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; SetupDiEnumDeviceInfo(devices, index, &device); ++index) {
    // The port name is in the device's own key, which reading does not open the port.
    HKEY key = SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const std::string name = RegistryString(key, "PortName");
    RegCloseKey(key);
    for (ListedPort& port : ports) {
      if (_stricmp(port.name.c_str(), name.c_str()) != 0) continue;
      port.friendly_name = DeviceProperty(devices, device, SPDRP_FRIENDLYNAME);
      port.usb_id = UsbIdOf(DeviceProperty(devices, device, SPDRP_HARDWAREID));
    }
  }
  SetupDiDestroyDeviceInfoList(devices);
}

std::vector<ListedPort> ReadSerialPorts() {
  std::vector<ListedPort> ports = ReadSerialComm(kSerialCommKey);
  AddDeviceManagerNames(ports);
  return ports;
}

std::string UsbIdOf(const std::string& hardware_id) {
  const size_t vendor = hardware_id.find("VID_");
  const size_t product = hardware_id.find("PID_");
  if (hardware_id.rfind("USB\\", 0) != 0 || vendor == std::string::npos ||
      product == std::string::npos || hardware_id.size() < product + 8) {
    return "";
  }
  std::string id = hardware_id.substr(vendor + 4, 4) + ":" + hardware_id.substr(product + 4, 4);
  std::transform(id.begin(), id.end(), id.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

namespace {

// "\Device\Serial0, USB Serial Port (COM3), USB 0403:6001"
std::string Facts(const ListedPort& port) {
  std::string facts = port.device;
  if (!port.friendly_name.empty()) facts += ", " + port.friendly_name;
  if (!port.usb_id.empty()) facts += ", USB " + port.usb_id;
  return facts;
}

}  // namespace

std::string PortsReport(const std::vector<ListedPort>& ports) {
  // One set of columns for the eight ports and the others, as wide as the longest name (COM10 and
  // above, or a name the registry gives).
  size_t name_width = PortName(kPortCount).size();
  for (const ListedPort& port : ports) name_width = std::max(name_width, port.name.size());
  const auto row = [name_width](const std::string& name, const char* present,
                                const std::string& facts) {
    return name + std::string(name_width - name.size() + 2, ' ') + present + "  " + facts + "\n";
  };
  std::string report = row("PORT", "PRESENT", "SYSTEM DEVICE, NAME");
  for (int number = 1; number <= kPortCount; ++number) {
    const auto listed = std::find_if(ports.begin(), ports.end(), [&](const ListedPort& port) {
      return PortNumberOf(port.name) == number;
    });
    report += listed != ports.end() ? row(PortName(number), "yes    ", Facts(*listed))
                                    : row(PortName(number), "no     ", "-");
  }
  std::string others;
  for (const ListedPort& port : ports) {
    if (IsPortNumber(PortNumberOf(port.name))) continue;
    others += row(port.name, "yes    ", Facts(port));
  }
  if (!others.empty()) report += "Other serial ports, reached with --device:\n" + others;
  return report;
}

}  // namespace vantrel::cli
