#include "posix/serial_discovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "line_rules.h"
#include "posix/serial_port_names_posix.h"

namespace vantrel::cli {
namespace {

namespace fs = std::filesystem;

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

bool IsSerialName(const std::string& name) {
  return name.rfind("ttyUSB", 0) == 0 || name.rfind("ttyACM", 0) == 0;
}

// The path on the system of a file found under root.
std::string SystemPath(const fs::path& root, const fs::path& found) {
  return (fs::path("/") / found.lexically_relative(root)).generic_string();
}

// Fills in what the USB device above the tty says of itself: sysfs links the tty to its
// interface (or, for usb-serial adapters, to a port below it), and the device with idVendor is
// the first folder above that has one.
void ReadUsbFacts(const fs::path& root, SerialDevice& device) {
  const std::string name = fs::path(device.path).filename();
  std::error_code error;
  fs::path folder = fs::canonical(root / "sys/class/tty" / name / "device", error);
  if (error) return;
  const fs::path top = fs::weakly_canonical(root / "sys", error);
  for (; !folder.empty() && folder != top && folder != folder.parent_path();
       folder = folder.parent_path()) {
    if (!fs::exists(folder / "idVendor", error)) continue;
    device.vendor_id = FirstLine(folder / "idVendor");
    device.product_id = FirstLine(folder / "idProduct");
    device.maker = FirstLine(folder / "manufacturer");
    device.product = FirstLine(folder / "product");
    device.serial = FirstLine(folder / "serial");
    return;
  }
}

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  if (S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode)) return first.st_rdev == second.st_rdev;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

std::vector<SerialDevice> DiscoverSerialDevices(const std::string& root_text) {
  std::vector<SerialDevice> devices;
  std::error_code error;
  // Links are followed to their ends, so the root is taken the same way.
  const fs::path root = fs::weakly_canonical(root_text, error);
  if (error) return devices;
  auto find = [&](const std::string& path) -> SerialDevice& {
    for (SerialDevice& device : devices) {
      if (device.path == path) return device;
    }
    SerialDevice& added = devices.emplace_back();
    added.path = path;
    return added;
  };
  for (const fs::directory_entry& entry : fs::directory_iterator(root / "dev", error)) {
    if (IsSerialName(entry.path().filename())) find(SystemPath(root, entry.path()));
  }
  for (const fs::directory_entry& entry :
       fs::directory_iterator(root / "dev/serial/by-id", error)) {
    const fs::path target = fs::canonical(entry.path(), error);
    if (error) continue;
    find(SystemPath(root, target)).by_id = SystemPath(root, entry.path());
  }
  std::sort(devices.begin(), devices.end(),
            [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
  for (SerialDevice& device : devices) ReadUsbFacts(root, device);
  return devices;
}

std::string UnmappedDevicesReport(const std::string& root) {
  std::vector<std::string> mapped;
  std::vector<int> free_ports;
  for (int port = 1; port <= kPortCount; ++port) {
    const std::string path = DeviceForPort(static_cast<unsigned>(port)).path;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
      mapped.push_back(path);
    } else if (path.find("://") == std::string::npos) {
      // A port whose device is not there is free; one mapped to an address is not.
      free_ports.push_back(port);
    }
  }

  std::string report;
  size_t next_free = 0;
  for (const SerialDevice& device : DiscoverSerialDevices(root)) {
    const std::string here = (fs::path(root) / device.path.substr(1)).string();
    if (std::any_of(mapped.begin(), mapped.end(),
                    [&](const std::string& path) { return SameDevice(path, here); })) {
      continue;
    }
    if (report.empty())
      report = "\nSerial devices that no port maps, with the line that maps each:\n";
    report += "  " + device.path;
    if (!device.vendor_id.empty()) report += "  USB " + device.vendor_id + ":" + device.product_id;
    for (const std::string* text : {&device.maker, &device.product}) {
      if (!text->empty()) report += "  " + *text;
    }
    if (!device.serial.empty()) report += "  serial " + device.serial;
    const std::string& name = device.by_id.empty() ? device.path : device.by_id;
    if (next_free < free_ports.size()) {
      report += "\n    " + PortVariable(free_ports[next_free++]) + "=" + name + "\n";
    } else {
      report += "\n    (every port maps a device: use --device " + name + ")\n";
    }
  }
  if (report.empty()) {
    report = "\nNo other serial devices (/dev/ttyUSB*, /dev/ttyACM*, /dev/serial/by-id).\n";
  }
  return report;
}

}  // namespace vantrel::cli
