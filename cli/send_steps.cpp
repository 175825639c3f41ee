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

std::optional<ExitStatus> SendPort::Open(ByteTotal total) {
  if (const std::optional<Failure> refused = ResolveTarget(target_, label_)) {
    return Report(*refused, err_);
  }
  if (const std::optional<Failure> failure = StartTrace(channel_, target_.trace)) {
    return Report(*failure, err_);
  }
  // From here on a stop signal ends whatever the channel waits for: the open, a setting, a write
  // or the close.
  channel_stop_.emplace(channel_);
  if (const std::optional<Failure> failure =
          OpenWithSettings(channel_, label_, static_cast<uint32_t>(target_.baud_rate))) {
    if (options_.Stopped()) return ReportStop(0, total, options_, err_);
    return Report(*failure, err_);
  }
  return std::nullopt;
}

ExitStatus SendPort::Finish(bool written_all, size_t written, ByteTotal total,
                            const std::optional<Failure>& own_failure) {
  const std::error_code write_error = channel_.LastError();
  // A network port's close waits for the server's last confirmation, which may not come.
  const bool closed = channel_.Close();
  // A stop ends the write in progress as a failure (the channel's interrupt): it is reported as
  // the stop it is.
  if (options_.Stopped()) return ReportStop(written, total, options_, err_);
  if (!written_all) return Report(WriteFailure(label_, write_error, written, total), err_);
  if (own_failure) return Report(*own_failure, err_);
  if (!closed) return Report(WriteFailure(label_, channel_.LastError(), written, total), err_);
  return ExitStatus::kOk;
}

ExitStatus ReportStop(size_t written, ByteTotal total, const WriteOptions& options,
                      std::ostream& err) {
  err << "vantrel: interrupted: " << written << " of " << total.Text() << " bytes sent\n";
  return StatusAfterSignal(*options.stop_signal);
}

}  // namespace vantrel::cli
