/*
 * Finds which processes hold a device file on Linux and builds the report of `vantrel ports`.
 * FindHolders walks each process's descriptor links under the proc tree and matches them to the
 * device with stat. FindLockHolders reads the kernel's lock table for locks on the device's node.
 * FindBusyHolders prefers the lock holders and falls back to every process with the device open.
 * InspectDevice gathers existence, kind, tty driver, access and both holder lists for one path,
 * and PortsReport turns them into one aligned line per port.
 */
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
#include "network/network_address.h"
#include "posix/serial_port_names_posix.h"
#include "posix/serial_system_calls_posix.h"

namespace vantrel::cli {
namespace {

// Two character devices match by their device number, so two nodes with the same major:minor count
// as one device; any other files match by filesystem and inode.
bool SameFile(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only a non-empty, all-digit name passes, which skips entries such as "self", "." and "..".
bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

// Empty when the file cannot be opened or is empty; getline drops the line break.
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
  // No digits at the start means no range.
  if (end == text.c_str()) return false;
  last = first;
  if (*end == '-') last = static_cast<unsigned>(std::strtoul(end + 1, &end, 10));
  // True only when nothing follows the number or range: "64-111" gives 64 and 111, "64" gives 64
  // twice, and "64x" fails.
  return *end == '\0';
}

// "<lead>minicom (pid 412), socat (pid 9000)" for the holders not in leave_out, or "".
std::string HolderList(const char* lead, const std::vector<Holder>& holders,
                       const std::vector<Holder>& leave_out) {
  std::string list;
  for (const Holder& holder : holders) {
    if (std::any_of(leave_out.begin(), leave_out.end(),
                    [&](const Holder& other) { return other.pid == holder.pid; })) {
      continue;
    }
    // The lead goes before the first name only. With holders minicom (412) and socat (9000) and
    // 412 in leave_out, the result is lead + "socat (pid 9000)".
    list += list.empty() ? lead : ", ";
    list += holder.command + " (pid " + std::to_string(holder.pid) + ")";
  }
  return list;
}

}  // namespace

std::vector<Holder> FindHolders(const std::string& path, const std::string& proc_root) {
  std::vector<Holder> holders;
  struct stat device {};
  // An empty list when the device cannot be stat'ed or the proc tree cannot be opened.
  if (stat(path.c_str(), &device) != 0) return holders;
  DIR* processes = opendir(proc_root.c_str());
  if (processes == nullptr) return holders;
  const int self = static_cast<int>(getpid());
  while (const dirent* process = readdir(processes)) {
    if (!IsNumber(process->d_name)) continue;
    const int pid = std::atoi(process->d_name);
    // The program's own descriptor on the device is not reported as another holder.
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
        // One matching descriptor is enough, so a process with several descriptors on the device
        // is listed once.
        break;
      }
    }
    closedir(fds);
    if (holds) holders.push_back({pid, ReadFirstLine(proc_root + "/" + process->d_name + "/comm")});
  }
  closedir(processes);
  // readdir gives processes in no set order, so the list is sorted by pid for a stable report.
  std::sort(holders.begin(), holders.end(),
            [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
  return holders;
}

std::vector<Holder> FindLockHolders(const std::string& path, const std::string& locks_table,
                                    const std::string& proc_root) {
  std::vector<Holder> holders;
  struct stat file {};
  if (stat(path.c_str(), &file) != 0) return holders;
  const int self = static_cast<int>(getpid());
  // Each line: number, type, mode, access, pid, device major:minor:inode (the numbers of the
  // device in hex), range. A lock still waited for has "->" after the number.
  std::ifstream table(locks_table);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string number, type, mode, access, device;
    int pid = 0;
    // A waited-for lock has "->" where the type would be, and it is skipped.
    if (!(fields >> number >> type) || type == "->") continue;
    if (!(fields >> mode >> access >> pid >> device) || pid <= 0 || pid == self) continue;
    unsigned long file_major = 0, file_minor = 0, inode = 0;
    // The major and minor are hex and the inode is decimal: "08:02:1234" is major 8, minor 2,
    // inode 1234.
    if (std::sscanf(device.c_str(), "%lx:%lx:%lu", &file_major, &file_minor, &inode) != 3) continue;
    // The lock is on the node file, so it is compared with the filesystem holding the node
    // (st_dev), not the device the node stands for.
    if (file_major != major(file.st_dev) || file_minor != minor(file.st_dev) ||
        inode != file.st_ino) {
      continue;
    }
    // A process holding several locks on the file is listed once.
    const bool known = std::any_of(holders.begin(), holders.end(),
                                   [&](const Holder& holder) { return holder.pid == pid; });
    if (!known) {
      holders.push_back({pid, ReadFirstLine(proc_root + "/" + std::to_string(pid) + "/comm")});
    }
  }
  std::sort(holders.begin(), holders.end(),
            [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
  return holders;
}

std::vector<Holder> FindBusyHolders(const std::string& path) {
  std::vector<Holder> holders = FindLockHolders(path);
  // Lock holders name the program using the port; only when there are none are all the processes
  // with the device open named.
  return holders.empty() ? FindHolders(path) : holders;
}

std::string TtyDriverFor(unsigned major, unsigned minor, const std::string& drivers_table) {
  // Each line: name, default node, major, minor range, type.
  std::ifstream table(drivers_table);
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string name, node, range;
    unsigned driver_major = 0, first = 0, last = 0;
    // Lines whose third field is not a number, such as a header, fail to parse and are skipped.
    if (!(fields >> name >> node >> driver_major >> range)) continue;
    if (driver_major == major && ParseMinorRange(range, first, last) && minor >= first &&
        minor <= last) {
      // The first driver whose major matches and whose range holds the minor: major 4 and range
      // "64-111" match minor 65. An empty name means no driver or an unreadable table.
      return name;
    }
  }
  return "";
}

DeviceFacts InspectDevice(const std::string& path) {
  DeviceFacts facts;
  struct stat status {};
  // When stat fails, every fact keeps its default and exists stays false.
  if (stat(path.c_str(), &status) != 0) return facts;
  facts.exists = true;
  facts.character_device = S_ISCHR(status.st_mode);
  if (facts.character_device) {
    facts.tty_driver = TtyDriverFor(major(status.st_rdev), minor(status.st_rdev));
  }
  // access checks both reading and writing, so "rw" in the report means both are allowed.
  facts.accessible = access(path.c_str(), R_OK | W_OK) == 0;
  facts.lock_holders = FindLockHolders(path);
  facts.holders = FindHolders(path);
  return facts;
}

std::string PortsReport() {
  // The variable parts (device, holders) come last, so the columns before them line up.
  std::string report = "PORT  EXISTS  TERMINAL   ACCESS  DEVICE (FROM), HELD BY\n";
  for (int port = 1; port <= kPortCount; ++port) {
    const PortDevice device = DeviceForPort(static_cast<unsigned>(port));
    const std::string from = device.from_environment ? PortVariable(port) : "default";
    const std::string name = PortName(port);
    char columns[64];
    // A network port is named, not connected to: the server would take the connection for a
    // client's, and its port is not ours to look at.
    if (IsNetworkAddress(device.path)) {
      // A port mapped to an address that does not parse is still listed, marked as malformed.
      const std::optional<NetworkAddress> address = ParseNetworkAddress(device.path);
      std::snprintf(columns, sizeof columns, "%-4s  %-6s  %-9s  %-6s  ", name.c_str(), "-",
                    "network", "-");
      report += columns + device.path + " (" + from + ") [" +
                (address ? ProtocolName(address->protocol) : "malformed address") + "]\n";
      continue;
    }
    const DeviceFacts facts = InspectDevice(device.path);
    std::string terminal = "-";
    if (facts.exists) {
      // "-" when the path is absent, "no (file)" for anything but a character device, "no" for a
      // character device no tty driver claims, else "yes".
      terminal = !facts.character_device ? "no (file)" : facts.tty_driver.empty() ? "no" : "yes";
    }
    std::snprintf(columns, sizeof columns, "%-4s  %-6s  %-9s  %-6s  ", name.c_str(),
                  facts.exists ? "yes" : "no", terminal.c_str(),
                  !facts.exists      ? "-"
                  : facts.accessible ? "rw"
                                     : "denied");
    report += columns + device.path + " (" + from + ")";
    if (!facts.tty_driver.empty()) report += " [" + facts.tty_driver + "]";
    if (IsActiveConsole(device.path, SerialCalls().consoles_file)) {
      // The note says the console is not used unless mapped when CheckPortDevice reports a refusal
      // for this device.
      report += CheckPortDevice(device) ? ", the system console: not used unless mapped"
                                        : ", the system console";
    }
    report += HolderList(", held by ", facts.lock_holders, {});
    // Lock holders are named under "held by"; everyone else with the device open comes under "open
    // in", without repeating them.
    report += HolderList(", open in ", facts.holders, facts.lock_holders);
    report += "\n";
  }
  return report;
}

}  // namespace vantrel::cli
