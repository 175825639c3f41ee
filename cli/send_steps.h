// The steps a send and a followed send share: checking the target, finding its device, opening it
// with the line settings, the pauses asked for, the report of a stop, and the port of one send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "chunked_writer.h"
#include "exit_status.h"
#include "send_request.h"
#include "serial_channel.h"
#include "stop_signals.h"

namespace vantrel::cli {

// Writes the failure's message on err and returns its status.
ExitStatus Report(const Failure& failure, std::ostream& err);

// Reports an invalid port or baud rate on err (with the accepted values) and returns its status;
// kOk when both are valid.
ExitStatus CheckTarget(const SendTarget& target, std::ostream& err);

// The port resolved to its device, once, so that the messages name the device that was opened;
// a port whose device may not be used is refused. The target has passed CheckTarget.
std::optional<Failure> ResolveTarget(const SendTarget& target, PortLabel& label);

// Starts the trace of channel's ports in the file at trace_path (--trace), when one is given.
// Nothing when that is done or none is asked for; otherwise why not (the file cannot be opened).
std::optional<Failure> StartTrace(SerialChannel& channel, const std::string& trace_path);

// Opens channel on the label's device and applies the line settings at baud_rate. Nothing when
// that is done; otherwise why not, with the channel closed.
std::optional<Failure> OpenWithSettings(SerialChannel& channel, const PortLabel& label,
                                        uint32_t baud_rate);

// The pauses asked for: --byte-delay after every byte, and --delay-after after the bytes of the
// items it names in text, as yet untranslated. The command line has checked the options.
Pacing PacingFor(const SendRequest& request, std::string_view text);

// The port of one send, from the resolution of its target to the report of how the send ended:
//
//   SendPort port(target, options, err);
//   if (const std::optional<ExitStatus> failed = port.Open(total)) return *failed;
//   ... write to port.channel() ...
//   return port.Finish(ok, written, total);
class SendPort {
 public:
  // target has passed CheckTarget; target, options and err must outlive the port.
  SendPort(const SendTarget& target, const WriteOptions& options, std::ostream& err)
      : target_(target), options_(options), err_(err) {}

  // Resolves the target, starts its trace (--trace) and opens the port with the line settings;
  // from then until the port is destroyed a stop signal ends whatever the channel waits for.
  // Nothing once open; otherwise the status the send ends with, reported (a stop as the stop of
  // a send of total bytes of which none went).
  std::optional<ExitStatus> Open(ByteTotal total);

  SerialChannel& channel() { return channel_; }

  // Closes the port (the close waits until the device has taken what was written) and reports
  // how the send ended, first what ended it first: a stop signal (with written of total bytes
  // sent), a write that failed (written_all false), the send's own failure after its writes
  // (such as a read of its input), a close that failed. Returns the send's status.
  ExitStatus Finish(bool written_all, size_t written, ByteTotal total,
                    const std::optional<Failure>& own_failure = std::nullopt);

 private:
  const SendTarget& target_;
  const WriteOptions& options_;
  std::ostream& err_;
  PortLabel label_;
  SerialChannel channel_;
  std::optional<ChannelStop> channel_stop_;
};

// Says on err how many of total bytes went before a stop signal came, and returns the status of
// a send that the signal stopped.
ExitStatus ReportStop(size_t written, ByteTotal total, const WriteOptions& options,
                      std::ostream& err);

}  // namespace vantrel::cli
