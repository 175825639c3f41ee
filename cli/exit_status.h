// Exit statuses of vantrel and the messages that go with the failures of opening and writing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform.h"

namespace vantrel::cli {

// Each failure a script may want to tell apart has a status of its own.
enum class ExitStatus : int {
  kOk = 0,
  kFailure = 1,  // anything else: unreadable input, no matching name, an unexpected error
  kUsage = 2,    // unknown option, missing or malformed argument
  kInvalidPort = 3,
  kInvalidBaudRate = 4,
  kNoSuchDevice = 5,
  kBusy = 6,
  kPermissionDenied = 7,
  kNotSerialDevice = 8,
  kWriteTimedOut = 9,
  kDeviceGone = 10,
  // Network ports (rfc2217:// and tcp://).
  kHostNotFound = 11,     // also a malformed address
  kNoConnection = 12,     // refused, unreachable or unanswered
  kProtocolFailure = 13,  // the server broke or refused the protocol
  kInterrupted = 130,     // SIGINT during a send, as a shell reports a program it ended
  kTerminated = 143,      // SIGTERM during a send
};

// The exit statuses as `vantrel --help` and the manual list them, one per line.
std::string ExitStatusTable();

// The port a failure concerns: its number and the device it maps to, or a device named directly
// (port 0).
struct PortLabel {
  int port = 0;
  std::string device;
};

// "COM3 (/dev/ttyS2)", or just the device when it was named directly.
std::string Describe(const PortLabel& label);

struct Failure {
  ExitStatus status = ExitStatus::kFailure;
  std::string message;  // one or more lines, each ending in a newline, without the program name
};

// Why a port could not be opened. holders: the programs found holding the device, named in the
// message when the port is busy. A port whose default device is the system console
// (ChannelError::kSystemConsole) counts as mapped to no device, with a hint on choosing it. A
// permission denied comes with the platform's hint (PermissionHintFor, platform.h).
Failure OpenFailure(const PortLabel& label, std::error_code error,
                    const std::vector<Holder>& holders = {});

// The port opened but refused a line setting. A device that is no terminal refuses them all.
Failure SettingFailure(const PortLabel& label, std::error_code error);

// The number of bytes a send has to write: known in full, or, for a text still being read from
// a pipe when the send ended, only as at least what was read of it.
struct ByteTotal {
  ByteTotal(size_t count, bool in_full = true) : count(count), in_full(in_full) {}  // NOLINT
  size_t count;
  bool in_full;

  // "200", or "at least 200".
  std::string Text() const;
};

// A write that failed after the device took written of total bytes.
Failure WriteFailure(const PortLabel& label, std::error_code error, size_t written,
                     ByteTotal total);

}  // namespace vantrel::cli
