#include "posix/port_status.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "line_rules.h"
#include "network/network_address.h"
#include "posix/serial_port_names_posix.h"
#include "posix/serial_system_calls_posix.h"
#include "printable.h"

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

// A process's name as it may be shown: its comm file without the line break, escaped, since the
// process may be another user's that named itself with a terminal's escape sequences.
std::string CommandOf(const std::string& process_dir) {
  std::ifstream file(process_dir + "/comm");
  std::string name((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (name.ends_with('\n')) name.pop_back();
  return Printable(name);
}

// Whether a line of the kernel's lock lists names a lock held on file. Each line: number, type,
// mode, access, pid, device major:minor:inode (the numbers of the device in hex), range; a lock
// still waited for has "->" after the number.
bool IsLockOn(const std::string& line, const struct stat& file) {
  std::istringstream fields(line);
  std::string number, type, mode, access, pid, device;
  if (!(fields >> number >> type) || type == "->") return false;
  if (!(fields >> mode >> access >> pid >> device)) return false;
  unsigned long file_major = 0, file_minor = 0, inode = 0;
  return std::sscanf(device.c_str(), "%lx:%lx:%lu", &file_major, &file_minor, &inode) == 3 &&
         file_major == major(file.st_dev) && file_minor == minor(file.st_dev) &&
         inode == file.st_ino;
}

// Whether the descriptor described by the /proc file fdinfo holds a lock on file: the kernel
// lists there, one "lock:" line each, the locks held through the descriptor's open file.
bool HoldsLockOn(const std::string& fdinfo, const struct stat& file) {
  std::ifstream info(fdinfo);
  std::string line;
  while (std::getline(info, line)) {
    if (line.starts_with("lock:") && IsLockOn(line.substr(5), file)) return true;
  }
  return false;
}

struct ProcessScan {
  std::vector<Holder> holders;       // with a descriptor on the file
  std::vector<Holder> lock_holders;  // with a descriptor that holds a lock on it
};

// Reads every process's descriptors but this program's, by pid.
ProcessScan ScanProcesses(const std::string& path, const std::string& proc_root) {
  ProcessScan scan;
  struct stat device {};
  if (stat(path.c_str(), &device) != 0) return scan;
  DIR* processes = opendir(proc_root.c_str());
  if (processes == nullptr) return scan;
  const int self = static_cast<int>(getpid());
  while (const dirent* process = readdir(processes)) {
    if (!IsNumber(process->d_name)) continue;
    const int pid = std::atoi(process->d_name);
    if (pid == self) continue;
    const std::string process_dir = proc_root + "/" + process->d_name;
    DIR* fds = opendir((process_dir + "/fd").c_str());
    if (fds == nullptr) continue;  // gone meanwhile, or another user's
    bool holds = false, locks = false;
    while (const dirent* fd = readdir(fds)) {
      if (!IsNumber(fd->d_name)) continue;
      // stat follows the descriptor's link to the file without opening it.
      struct stat held {};
      if (stat((process_dir + "/fd/" + fd->d_name).c_str(), &held) != 0 ||
          !SameFile(held, device)) {
        continue;
      }
      holds = true;
      locks = locks || HoldsLockOn(process_dir + "/fdinfo/" + fd->d_name, device);
    }
    closedir(fds);
    if (holds) scan.holders.push_back({pid, CommandOf(process_dir)});
    if (locks) scan.lock_holders.push_back(scan.holders.back());
  }
  closedir(processes);
  for (std::vector<Holder>* list : {&scan.holders, &scan.lock_holders}) {
    std::sort(list->begin(), list->end(),
              [](const Holder& a, const Holder& b) { return a.pid < b.pid; });
  }
  return scan;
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

// "<lead>minicom (pid 412), socat (pid 9000)" for the holders not in leave_out, or "".
std::string HolderList(const char* lead, const std::vector<Holder>& holders,
                       const std::vector<Holder>& leave_out) {
  std::string list;
  for (const Holder& holder : holders) {
    if (std::any_of(leave_out.begin(), leave_out.end(),
                    [&](const Holder& other) { return other.pid == holder.pid; })) {
      continue;
    }
    list += list.empty() ? lead : ", ";
    list += holder.command + " (pid " + std::to_string(holder.pid) + ")";
  }
  return list;
}

}  // namespace

std::vector<Holder> FindHolders(const std::string& path, const std::string& proc_root) {
  return ScanProcesses(path, proc_root).holders;
}

std::vector<Holder> FindLockHolders(const std::string& path, const std::string& proc_root) {
  return ScanProcesses(path, proc_root).lock_holders;
}

std::vector<Holder> FindBusyHolders(const std::string& path) {
  std::vector<Holder> holders = FindLockHolders(path);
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
  ProcessScan scan = ScanProcesses(path, "/proc");
  facts.holders = std::move(scan.holders);
  facts.lock_holders = std::move(scan.lock_holders);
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
      report += CheckPortDevice(device) ? ", the system console: not used unless mapped"
                                        : ", the system console";
    }
    report += HolderList(", held by ", facts.lock_holders, {});
    report += HolderList(", open in ", facts.holders, facts.lock_holders);
    report += "\n";
  }
  return report;
}

}  // namespace vantrel::cli
