/*
 * Maps the errors met when opening, setting up and writing a port to the exit statuses and
 * messages declared in exit_status.h. OpenFailure, SettingFailure and WriteFailure each test
 * classes of error in a fixed order, and the first match wins. NetworkStatus sorts network-only
 * errors into their statuses before the errno tests, and an error that matches nothing falls to
 * kFailure with the error's own message. Describe names the port at the head of every message, and
 * ExitStatusTable renders the list of statuses for the help.
 */
#include "exit_status.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "line_rules.h"
#include "network/network_address.h"
#include "platform.h"
#include "serial_channel.h"

namespace vantrel::cli {
namespace {

// Holds only when the error, turned into the generic category by AsErrno, carries exactly value;
// an error left in any other category never matches.
bool Is(std::error_code error, int value) {
  // The platform says which errno value a system's error stands for.
  const std::error_code as_errno = AsErrno(error);
  return as_errno.category() == std::generic_category() && as_errno.value() == value;
}

// The status of a failure that only network ports meet, or nothing for any other.
std::optional<ExitStatus> NetworkStatus(std::error_code error) {
  // The switch has no default, so a NetworkCategory value outside the enum falls through to the
  // errno tests below, as any other error does.
  if (error.category() == NetworkCategory()) {
    switch (static_cast<NetworkError>(error.value())) {
      case NetworkError::kMalformedAddress:
      case NetworkError::kHostNotFound:
        return ExitStatus::kHostNotFound;
      case NetworkError::kNoAnswer:
        return ExitStatus::kNoConnection;
      case NetworkError::kConnectionClosed:
        return ExitStatus::kDeviceGone;
      case NetworkError::kNotRfc2217:
      case NetworkError::kNoReply:
      case NetworkError::kSettingRefused:
      case NetworkError::kBrokenTelnet:
        return ExitStatus::kProtocolFailure;
    }
  }
  // A plain socket error that refuses or cannot reach the peer gets status 12 as well, not only
  // the network category's kNoAnswer.
  if (Is(error, ECONNREFUSED) || Is(error, ENETUNREACH) || Is(error, EHOSTUNREACH)) {
    return ExitStatus::kNoConnection;
  }
  return std::nullopt;
}

// For example, written 120 with a total of {200, false} gives "120 of at least 200 bytes were
// taken".
std::string BytesTaken(size_t written, const ByteTotal& total) {
  return std::to_string(written) + " of " + total.Text() + " bytes were taken";
}

}  // namespace

std::string ExitStatusTable() {
  return "Exit status:\n"
         "  0   done\n"
         "  1   other failure (unreadable input, output that cannot be written, no\n"
         "      matching name, unexpected system error)\n"
         "  2   usage error (also, with --strict, a text with an item that gives no bytes)\n"
         "  3   invalid port number (" +
         PortNumbersText() + ")\n" + "  4   invalid baud rate (" + LineBaudRatesText(", ") +
         ")\n"
         "  5   no such device\n"
         "  6   port busy: held by another program\n"
         "  7   permission denied\n"
         "  8   not a serial device\n"
         "  9   write timed out\n"
         "  10  device gone during the write\n"
         "  11  network host not found, or a malformed rfc2217:// or tcp:// address\n"
         "  12  no connection: refused, unreachable or unanswered\n"
         "  13  the server broke or refused the protocol (Telnet, RFC 2217)\n" +
         StopStatusHelp();
}

// Port 0 marks a device named directly; otherwise the port's name comes first, with its device in
// parentheses.
std::string Describe(const PortLabel& label) {
  // On Windows a port's device is its name: "COM3" says it all.
  if (label.port == 0 || label.device == PortName(label.port)) return label.device;
  return PortName(label.port) + " (" + label.device + ")";
}

Failure OpenFailure(const PortLabel& label, std::error_code error,
                    const std::vector<Holder>& holders) {
  const std::string what = Describe(label);
  if (error == ChannelError::kSystemConsole) {
    // The port has no device of its own to use: the same status as a port mapped to nothing.
    return {ExitStatus::kNoSuchDevice,
            what + ": the system console, not used as a port unless chosen on purpose\n" +
                "hint: to send to it all the same, set " + PortVariable(label.port) + "=" +
                label.device + " or name it with --device " + label.device + "\n"};
  }
  if (const std::optional<ExitStatus> status = NetworkStatus(error)) {
    const char* cannot = *status == ExitStatus::kNoConnection ? ": cannot connect: " : ": ";
    return {*status, what + cannot + error.message() + "\n"};
  }
  // This comes before the general EBUSY test, so a busy network server is not reported with local
  // holders.
  if (IsNetworkAddress(label.device) && Is(error, EBUSY)) {
    return {ExitStatus::kBusy, what + ": busy, the server serves another client\n"};
  }
  // All four errors mean the path leads to no device, so they share status 5 and the platform's
  // hint for the port.
  if (Is(error, ENOENT) || Is(error, ENOTDIR) || Is(error, ENXIO) || Is(error, ENODEV)) {
    return {ExitStatus::kNoSuchDevice, what + ": no such device\n" + NoSuchDeviceHint(label.port)};
  }
  if (Is(error, EBUSY) || Is(error, EWOULDBLOCK) || Is(error, EAGAIN)) {
    std::string message = what + ": busy, held by another program";
    // With two holders this gives "busy, held by another program: a (pid 1), b (pid 2)"; with none
    // the message ends after "program".
    for (size_t i = 0; i < holders.size(); ++i) {
      message += i == 0 ? ": " : ", ";
      message += holders[i].command + " (pid " + std::to_string(holders[i].pid) + ")";
    }
    return {ExitStatus::kBusy, message + "\n"};
  }
  if (Is(error, EACCES) || Is(error, EPERM)) {
    return {ExitStatus::kPermissionDenied,
            what + ": permission denied\n" + PermissionHintFor(label.device)};
  }
  if (Is(error, ENOTTY) || Is(error, EISDIR)) {
    return {ExitStatus::kNotSerialDevice, what + ": not a serial device\n"};
  }
  return {ExitStatus::kFailure, what + ": cannot open: " + error.message() + "\n"};
}

Failure SettingFailure(const PortLabel& label, std::error_code error) {
  if (const std::optional<ExitStatus> status = NetworkStatus(error)) {
    return {*status,
            Describe(label) + ": cannot apply the line settings: " + error.message() + "\n"};
  }
  // Here EINVAL also counts as not a serial device, because a device that is no terminal refuses
  // the settings.
  if (Is(error, ENOTTY) || Is(error, EINVAL)) {
    return {ExitStatus::kNotSerialDevice, Describe(label) + ": not a serial device\n"};
  }
  return {ExitStatus::kFailure,
          Describe(label) + ": cannot apply the line settings: " + error.message() + "\n"};
}

std::string ByteTotal::Text() const {
  // A count of 200 gives "200" when in_full, and "at least 200" when not.
  return (in_full ? "" : "at least ") + std::to_string(count);
}

Failure WriteFailure(const PortLabel& label, std::error_code error, size_t written,
                     ByteTotal total) {
  const std::string what = Describe(label);
  // The time-out is tested first, so it keeps its own status even for a network port.
  if (error == std::errc::timed_out) {
    // The port took only what it sent: what it still held at the time-out was dropped.
    return {ExitStatus::kWriteTimedOut, what + ": write timed out; the port took " +
                                            std::to_string(written) + " of " + total.Text() +
                                            " bytes\n"};
  }
  // A raw port server's refusal can come after the first bytes went out.
  if (IsNetworkAddress(label.device) && Is(error, EBUSY)) {
    return {ExitStatus::kBusy, what + ": busy, the server serves another client\n"};
  }
  const std::optional<ExitStatus> network = NetworkStatus(error);
  // The network category's closed connection and these errno values all mean the device went away
  // mid-write, and both report how many bytes were taken.
  if (network == ExitStatus::kDeviceGone || Is(error, EIO) || Is(error, ENXIO) ||
      Is(error, ENODEV) || Is(error, EPIPE) || Is(error, ENOENT) || Is(error, EBADF) ||
      Is(error, ENOTCONN)) {
    return {ExitStatus::kDeviceGone,
            what + ": device gone (" + error.message() + "); " + BytesTaken(written, total) + "\n"};
  }
  // Any other network status keeps its own number here; all else becomes kFailure.
  return {network.value_or(ExitStatus::kFailure),
          what + ": write failed (" + error.message() + "); " + BytesTaken(written, total) + "\n"};
}

}  // namespace vantrel::cli
