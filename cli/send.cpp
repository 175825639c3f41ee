#include "send.h"

#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string_view>
#include <vector>

#include "chunked_writer.h"
#include "command_text.h"
#include "line_rules.h"
#include "line_settings.h"
#include "pacing.h"
#include "platform.h"
#include "progress.h"
#include "serial_channel.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

ExitStatus Report(const Failure& failure, std::ostream& err) {
  err << "vantrel: " << failure.message;
  return failure.status;
}

// Reports an invalid port or baud rate on err (with the accepted values) and returns its status;
// kOk when both are valid.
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

// The pauses asked for: --byte-delay after every byte, and --delay-after after the bytes of the
// items it names in text, as yet untranslated. The command line has checked the options.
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

// Whether the write of count bytes shows a progress line: when standard error is a terminal and
// the write, pauses included, takes longer than about a second.
bool ShowsProgress(size_t count, int baud_rate, const Pacing& pacing) {
  const std::chrono::duration<double> pauses = pacing.Total(count);
  return isatty(STDERR_FILENO) == 1 &&
         WantsProgress(count, static_cast<uint32_t>(baud_rate), pauses.count());
}

// Says on err how many of total bytes went before a stop signal came, and returns the status of
// a send that the signal stopped.
ExitStatus ReportStop(size_t written, size_t total, const WriteOptions& options,
                      std::ostream& err) {
  err << "vantrel: interrupted: " << written << " of " << total << " bytes sent\n";
  return StatusAfterSignal(*options.stop_signal);
}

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

// Opens the target, applies the line settings, writes bytes and closes it. The target has
// passed CheckTarget. Failures are reported on err, naming the port and its device. A send that
// a signal stops says on err how many bytes went, closes the port and returns StatusAfterSignal.
ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, const WriteOptions& options,
                     std::ostream& err) {
  // The port is resolved to its device once: the messages name the device that was opened.
  PortLabel label{0, target.device};
  if (target.device.empty()) {
    const PortTarget port = DeviceOfPort(target.port);
    label = {target.port, port.device};
    if (port.refused) return Report(OpenFailure(label, port.refused, {}), err);
  }

  SerialChannel channel;
  // From here on a stop signal ends whatever the channel waits for: the open, a setting, a write
  // or the close.
  const ChannelStop channel_stop(channel);
  if (!channel.OpenDevicePath(SystemDeviceName(label.device).c_str())) {
    if (options.Stopped()) return ReportStop(0, bytes.size(), options, err);
    return Report(OpenFailureOf(channel, label), err);
  }
  // The library looks at none of the settings' outcomes; here a refused setting stops the send,
  // as a device that takes no line settings is no serial port.
  if (const std::error_code refused = ApplyLineSettings(
          channel, static_cast<uint32_t>(target.baud_rate), WhenBaudRateRefused::kStop)) {
    channel.Close();
    if (options.Stopped()) return ReportStop(0, bytes.size(), options, err);
    return Report(SettingFailure(label, refused), err);
  }

  ChunkedWriter writer(channel, bytes, static_cast<uint32_t>(target.baud_rate), options, err);
  const bool ok = writer.Run();
  const std::error_code write_error = channel.LastError();
  // A network port's close waits for the server's last confirmation, which may not come.
  const bool closed = channel.Close();
  // A stop ends the write in progress as a failure (the channel's interrupt): it is reported as
  // the stop it is.
  if (options.Stopped()) return ReportStop(writer.written(), bytes.size(), options, err);
  if (!ok) return Report(WriteFailure(label, write_error, writer.written(), bytes.size()), err);
  if (!closed) {
    return Report(WriteFailure(label, channel.LastError(), writer.written(), bytes.size()), err);
  }
  return ExitStatus::kOk;
}

}  // namespace

ExitStatus RunSend(const SendRequest& request, std::ostream& err) {
  // Wrong numbers are reported before any input is read, so a script learns of them at once.
  if (const ExitStatus status = CheckTarget(request.target, err); status != ExitStatus::kOk) {
    return status;
  }
  TextBuffer text;
  if (const ExitStatus status = ReadCheckedText(request.text, "sent", text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  WriteOptions write{.pacing = PacingFor(request, text.view())};
  const std::string_view bytes = BytesOf(text, request.text.raw);
  write.show_progress = ShowsProgress(bytes.size(), request.target.baud_rate, write.pacing);
  const StopSignals stop_signals;
  write.stop_signal = &StopSignals::Caught();
  return SendBytes(request.target, bytes, write, err);
}

}  // namespace vantrel::cli
