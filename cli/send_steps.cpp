#include "send_steps.h"

#include <ostream>
#include <string>
#include <vector>

#include "line_rules.h"
#include "line_settings.h"
#include "platform.h"
#include "serial_channel.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

// Why the channel did not open, naming the programs that hold a busy device.
Failure OpenFailureOf(const SerialChannel& channel, const PortLabel& label) {
  const std::error_code error = channel.LastError();
  std::vector<Holder> holders;
  const std::error_code as_errno = AsErrno(error);
  if (as_errno == std::errc::device_or_resource_busy ||
      as_errno == std::errc::resource_unavailable_try_again) {
    holders = BusyHolders(label.device);
  }
  return OpenFailure(label, error, holders);
}

}  // namespace

ExitStatus Report(const Failure& failure, std::ostream& err) {
  err << "vantrel: " << failure.message;
  return failure.status;
}

ExitStatus CheckTarget(const SendTarget& target, std::ostream& err) {
  if (target.device.empty() && !IsPortNumber(target.port)) {
    err << "vantrel: invalid port " << target.port << ": ports are " << PortNumbersText() << "\n";
    return ExitStatus::kInvalidPort;
  }
  if (!IsLineBaudRate(target.baud_rate)) {
    err << "vantrel: invalid baud rate " << target.baud_rate << ": rates are "
        << LineBaudRatesText(" and ") << "\n";
    return ExitStatus::kInvalidBaudRate;
  }
  return ExitStatus::kOk;
}

std::optional<Failure> ResolveTarget(const SendTarget& target, PortLabel& label) {
  label = {0, target.device};
  if (!target.device.empty()) return std::nullopt;
  const PortTarget port = DeviceOfPort(target.port);
  label = {target.port, port.device};
  if (port.refused) return OpenFailure(label, port.refused, {});
  return std::nullopt;
}

std::optional<Failure> StartTrace(SerialChannel& channel, const std::string& trace_path) {
  if (trace_path.empty() || channel.TraceTo(trace_path)) return std::nullopt;
  return Failure{ExitStatus::kFailure, "cannot open trace file " + trace_path + ": " +
                                           AsErrno(channel.LastError()).message() + "\n"};
}

std::optional<Failure> OpenWithSettings(SerialChannel& channel, const PortLabel& label,
                                        uint32_t baud_rate) {
  if (!channel.OpenDevicePath(SystemDeviceName(label.device).c_str())) {
    return OpenFailureOf(channel, label);
  }
  // The library looks at none of the settings' outcomes; here a refused setting stops the send,
  // as a device that takes no line settings is no serial port.
  if (const std::error_code refused =
          ApplyLineSettings(channel, baud_rate, WhenBaudRateRefused::kStop)) {
    channel.Close();
    return SettingFailure(label, refused);
  }
  return std::nullopt;
}

Pacing PacingFor(const SendRequest& request, std::string_view text) {
  std::string unused;
  Pacing pacing;
  if (!request.byte_delay.empty()) {
    pacing.byte_delay = *ParseMilliseconds(request.byte_delay, unused);
  }
  std::vector<NamedDelay> delays;
  for (const std::string& delay : request.delays_after) {
    delays.push_back(*ParseNamedDelay(delay, unused));
  }
  // A raw text has no items to pause after (and the command line keeps --delay-after from it).
  if (!request.text.raw) AddPausesAfterNamedItems(text, delays, pacing);
  return pacing;
}

ExitStatus ReportStop(size_t written, ByteTotal total, const WriteOptions& options,
                      std::ostream& err) {
  err << "vantrel: interrupted: " << written << " of " << total.Text() << " bytes sent\n";
  return StatusAfterSignal(*options.stop_signal);
}

}  // namespace vantrel::cli
