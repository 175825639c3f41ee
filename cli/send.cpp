#include "send.h"

#include <unistd.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "chunked_writer.h"
#include "command_text.h"
#include "follow.h"
#include "pacing.h"
#include "progress.h"
#include "send_steps.h"
#include "serial_channel.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

// Whether the write of count bytes shows a progress line: when standard error is a terminal and
// the write, pauses included, takes longer than about a second.
bool ShowsProgress(size_t count, int baud_rate, const Pacing& pacing) {
  const std::chrono::duration<double> pauses = pacing.Total(count);
  return isatty(STDERR_FILENO) == 1 &&
         WantsProgress(count, static_cast<uint32_t>(baud_rate), pauses.count());
}

// Opens the target, applies the line settings, writes bytes and closes it. The target has
// passed CheckTarget. Failures are reported on err, naming the port and its device. A send that
// a signal stops says on err how many bytes went, closes the port and returns StatusAfterSignal.
ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, const WriteOptions& options,
                     std::ostream& err) {
  PortLabel label;
  if (const std::optional<Failure> refused = ResolveTarget(target, label)) {
    return Report(*refused, err);
  }
  SerialChannel channel;
  // From here on a stop signal ends whatever the channel waits for: the open, a setting, a write
  // or the close.
  const ChannelStop channel_stop(channel);
  if (const std::optional<Failure> failure =
          OpenWithSettings(channel, label, static_cast<uint32_t>(target.baud_rate))) {
    if (options.Stopped()) return ReportStop(0, bytes.size(), options, err);
    return Report(*failure, err);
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
  if (!request.follow.on && request.follow.watch.empty()) {
    for (const auto& [given, name] : {std::pair{request.follow.reconnect, "--reconnect"},
                                      std::pair{request.follow.drop_newline, "--drop-newline"}}) {
      if (given) {
        err << "vantrel: " << name << " requires --follow or --watch; see vantrel send --help\n";
        return ExitStatus::kUsage;
      }
    }
  }
  if (request.follow.on || !request.follow.watch.empty()) return RunFollow(request, err);
  TextBuffer text;
  if (const ExitStatus status = ReadGivenText(request.text.input, text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  // The pauses are placed by the items of the text as given.
  WriteOptions write{.pacing = PacingFor(request, text.view())};
  if (const ExitStatus status = TranslateChecked(request.text, "sent", text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  const std::string_view bytes = text.view();
  write.show_progress = ShowsProgress(bytes.size(), request.target.baud_rate, write.pacing);
  const StopSignals stop_signals;
  write.stop_signal = &StopSignals::Caught();
  return SendBytes(request.target, bytes, write, err);
}

}  // namespace vantrel::cli
