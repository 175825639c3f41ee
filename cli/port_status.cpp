#include "port_status.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "line_rules.h"
#include "network_port.h"
#include "serial_port_names.h"

namespace vantrel::cli {
namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// "64-111" or "64" into its first and last minor number.
bool ParseMinorRange(const std::string& text, unsigned& first, unsigned& last) {
  char* end = nullptr;
  first = static_cast<unsigned>(std::strtoul(text.c_str(), &end, 10));
  if (end == text.c_str()) return false;
  last = first;
  if (*end == '-') last = static_cast<unsigned>(std::strtoul(end + 1, &end, 10));
  return *end == '\0';
}

}  // namespace

std::vector<Holder> FindHolders(const std::string& path, const std::string& proc_root) {
  std::vector<Holder> holders;
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return holders;
  DIR* processes = opendir(proc_root.c_str());
  if (processes == nullptr) return holders;
  const int self = static_cast<int>(getpid());
  while (const dirent* process = readdir(processes)) {
    if (!IsNumber(process->d_name)) continue;
    const int pid = std::atoi(process->d_name);
    if (pid == self) continue;
    const std::string fd_dir = proc_root + "/" + process->d_name + "/fd";
    DIR* fds = opendir(fd_dir.c_str());
    if (fds == nullptr) continue;  // gone meanwhile, or another user's
    bool holds = false;
    while (const dirent* fd = readdir(fds)) {
      if (!IsNumber(fd->d_name)) continue;
      // stat follows the descriptor's link to the file without opening it.
      struct stat held {};
      if (stat((fd_dir + "/" + fd->d_name).c_str(), &held) == 0 && SameFile(held, device)) {
        holds = true;
        break;
      }
    }
    closedir(fds);
    if (holds) holders.push_back({pid, ReadFirstLine(proc_root + "/" + process->d_name + "/comm")});
  }
  closedir(processes);
  std::sort(holders.begin(), holders.end(),
            [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
  return holders;
}

std::string TtyDriverFor(unsigned major, unsigned minor, const std::string& drivers_table) {
  // Each line: name, default node, major, minor range, type.
  std::ifstream table(drivers_table);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, node, range;
    unsigned driver_major = 0, first = 0, last = 0;
    if (!(fields >> name >> node >> driver_major >> range)) continue;
    if (driver_major == major && ParseMinorRange(range, first, last) && minor >= first &&
        minor <= last) {
      return name;
    }
  }
  return "";
}

DeviceFacts InspectDevice(const std::string& path) {
  DeviceFacts facts;
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return facts;
  facts.exists = true;
  facts.character_device = S_ISCHR(status.st_mode);
  if (facts.character_device) {
    facts.tty_driver = TtyDriverFor(major(status.st_rdev), minor(status.st_rdev));
  }
  facts.accessible = access(path.c_str(), R_OK | W_OK) == 0;
  facts.holders = FindHolders(path);
  return facts;
}

std::string PortsReport() {
  // The variable parts (device, holders) come last, so the columns before them line up.
  std::string report = "PORT  EXISTS  TERMINAL   ACCESS  DEVICE (FROM), HELD BY\n";
  for (int port = 1; port <= kPortCount; ++port) {
    const PortDevice device = DeviceForPort(static_cast<unsigned>(port));
    const std::string from =
        device.from_environment ? "VANTREL_COM" + std::to_string(port) : "default";
    char columns[64];
    // A network port is named, not connected to: the server would take the connection for a
    // client's, and its port is not ours to look at.
    if (IsNetworkAddress(device.path)) {
      const std::optional<NetworkAddress> address = ParseNetworkAddress(device.path);
      std::snprintf(columns, sizeof columns, "COM%d  %-6s  %-9s  %-6s  ", port, "-", "network",
                    "-");
      report += columns + device.path + " (" + from + ") [" +
                (address ? ProtocolName(address->protocol) : "malformed address") + "]\n";
      continue;
    }
    const DeviceFacts facts = InspectDevice(device.path);
    std::string terminal = "-";
    if (facts.exists) {
      terminal = !facts.character_device ? "no (file)" : facts.tty_driver.empty() ? "no" : "yes";
    }
    std::snprintf(columns, sizeof columns, "COM%d  %-6s  %-9s  %-6s  ", port,
                  facts.exists ? "yes" : "no", terminal.c_str(),
                  !facts.exists      ? "-"
                  : facts.accessible ? "rw"
                                     : "denied");
    report += columns + device.path + " (" + from + ")";
    if (!facts.tty_driver.empty()) report += " [" + facts.tty_driver + "]";
    for (size_t i = 0; i < facts.holders.size(); ++i) {
      report += i == 0 ? ", held by " : ", ";
      report += facts.holders[i].command + " (pid " + std::to_string(facts.holders[i].pid) + ")";
    }
    report += "\n";
  }
  return report;
}

}  // namespace vantrel::cli
