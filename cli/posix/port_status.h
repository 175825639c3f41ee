// What can be learnt about a port's device without opening it: opening a serial port raises
// DTR, which resets some boards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "exit_status.h"

namespace vantrel::cli {

struct DeviceFacts {
  bool exists = false;
  bool character_device = false;
  std::string tty_driver;   // the kernel's terminal driver for it ("serial", "pty_slave"), or ""
  bool accessible = false;  // this user may open it for reading and writing
  std::vector<Holder> lock_holders;  // the programs with its lock: a sender using it
  std::vector<Holder> holders;       // the programs with it open, the lock holders among them
};

// Everything found with stat, access and /proc; the device itself is never opened.
DeviceFacts InspectDevice(const std::string& path);

// The programs other than this one that hold path open, by pid, each named by its command
// (escaped as Printable does). proc_root is where the process table lives ("/proc" but in
// tests).
std::vector<Holder> FindHolders(const std::string& path, const std::string& proc_root = "/proc");

// The programs other than this one with a descriptor that holds a lock on path (flock, as every
// sender takes, or a record lock), from what the kernel lists for each descriptor: the holder of
// a port, where FindHolders also names whoever merely has it open, such as a virtual display
// serving its other end. A lock that a process took and left to a child along with the
// descriptor is named by the live process that holds the descriptor, not by the one that took
// it.
std::vector<Holder> FindLockHolders(const std::string& path,
                                    const std::string& proc_root = "/proc");

// The programs to name when path is busy: its lock holders, or when none has a lock (a program
// that took the port for itself by other means), all that have it open.
std::vector<Holder> FindBusyHolders(const std::string& path);

// The terminal driver behind a character device number, from the kernel's table of terminal
// drivers (/proc/tty/drivers), or "" when none claims it.
std::string TtyDriverFor(unsigned major, unsigned minor,
                         const std::string& drivers_table = "/proc/tty/drivers");

// The table that `vantrel ports` prints: one line for each of the eight ports.
std::string PortsReport();

}  // namespace vantrel::cli
