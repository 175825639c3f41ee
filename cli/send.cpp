#include "send.h"

#include <ostream>

#include "chunked_writer.h"
#include "line_rules.h"
#include "line_settings.h"
#include "port_status.h"
#include "serial_channel.h"
#include "serial_port_names.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

ExitStatus Report(const Failure& failure, std::ostream& err) {
  err << "vantrel: " << failure.message;
  return failure.status;
}

bool OpenTarget(SerialChannel& channel, const SendTarget& target) {
  if (!target.device.empty()) return channel.OpenDevicePath(target.device.c_str());
  const std::string name = "COM" + std::to_string(target.port);
  return channel.Open(name.c_str());
}

}  // namespace

ExitStatus CheckTarget(const SendTarget& target, std::ostream& err) {
  if (target.device.empty() && !IsPortNumber(target.port)) {
    err << "vantrel: invalid port " << target.port << ": ports are 1 to " << kPortCount << "\n";
    return ExitStatus::kInvalidPort;
  }
  if (!IsBaudRate(target.baud_rate)) {
    err << "vantrel: invalid baud rate " << target.baud_rate
        << ": rates are 1200, 2400, 4800 and 9600\n";
    return ExitStatus::kInvalidBaudRate;
  }
  return ExitStatus::kOk;
}

ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, const WriteOptions& options,
                     std::ostream& err) {
  PortLabel label;
  if (target.device.empty()) {
    label = {"COM" + std::to_string(target.port),
             DeviceForPort(static_cast<unsigned>(target.port)).path};
  } else {
    label = {"", target.device};
  }

  SerialChannel channel;
  if (!OpenTarget(channel, target)) {
    const std::error_code error = channel.LastError();
    std::vector<Holder> holders;
    if (error == std::errc::device_or_resource_busy ||
        error == std::errc::resource_unavailable_try_again) {
      holders = FindBusyHolders(label.device);
    }
    return Report(OpenFailure(label, error, holders), err);
  }
  // The library looks at none of the settings' outcomes; here a refused baud rate stops the
  // send, as a device that takes no line settings is no serial port.
  if (const std::error_code refused = ApplyLineSettings(
          channel, static_cast<uint32_t>(target.baud_rate), WhenBaudRateRefused::kStop)) {
    channel.Close();
    return Report(SettingFailure(label, refused), err);
  }

  ChunkedWriter writer(channel, bytes, static_cast<uint32_t>(target.baud_rate), options, err);
  const bool ok = writer.Run();
  const std::error_code write_error = channel.LastError();
  channel.Close();
  if (!ok) return Report(WriteFailure(label, write_error, writer.written(), bytes.size()), err);
  if (writer.written() < bytes.size() && writer.Stopped()) {
    err << "vantrel: interrupted: " << writer.written() << " of " << bytes.size()
        << " bytes sent\n";
    return StatusAfterSignal(*options.stop_signal);
  }
  return ExitStatus::kOk;
}

}  // namespace vantrel::cli
