/*
 * Holds the port of a followed send open across pieces. Open starts the trace once, then opens the
 * port at the target's baud rate, retrying after doubling waits while --reconnect is set and
 * MayComeBack accepts the failure. Send writes each piece through a ChunkedWriter and adds what
 * went to written_. If a write fails in a way that may pass, Send closes the channel and goes back
 * to Open with the wait already announced. Fail records the failure, tells the listener and
 * reports it; last_failure_ also keeps failures that were waited out.
 */
#include "held_port.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "follow.h"
#include "network/network_address.h"
#include "send_steps.h"
#include "stop_signals.h"

namespace vantrel::cli {

// Most cases are decided by status alone; the error's category and value matter only for the
// network's kNoReply.
bool MayComeBack(ExitStatus status, std::error_code error) {
  return status == ExitStatus::kNoSuchDevice || status == ExitStatus::kDeviceGone ||
         status == ExitStatus::kNoConnection || status == ExitStatus::kBusy ||
         status == ExitStatus::kWriteTimedOut ||
         (error.category() == NetworkCategory() &&
          error.value() == static_cast<int>(NetworkError::kNoReply));
}

HeldPort::HeldPort(const SendRequest& request, PortLabel label, const WriteOptions& options,
                   std::ostream& err)
    : request_(request),
      label_(std::move(label)),
      options_(options),
      err_(err),
      wait_([](Clock::duration wait) { SleepUnlessStopped(Clock::now() + wait); }) {}

ExitStatus HeldPort::Fail(const Failure& failure) {
  last_failure_ = failure;
  Tell(HeldPortState::kFailed, failure.message);
  return Report(failure, err_);
}

std::optional<ExitStatus> HeldPort::Open(bool announced) {
  // Once for the run: a reopened port goes on in the same trace.
  if (!trace_started_) {
    if (const std::optional<Failure> failure = StartTrace(channel_, request_.target.trace)) {
      return Fail(*failure);
    }
    trace_started_ = true;
  }
  // Reset at each call, so after Send reopens, the waits run again from the start: 100, 200, 400,
  // 800, 1600, 3200, then 5000 ms each time.
  auto wait = kFirstReopenWait;
  for (;;) {
    const std::optional<Failure> failure =
        OpenWithSettings(channel_, label_, static_cast<uint32_t>(request_.target.baud_rate));
    if (!failure) {
      if (announced) err_ << "vantrel: " << Describe(label_) << ": open again\n";
      Tell(HeldPortState::kOpen, {});
      return std::nullopt;
    }
    // A stop signal during an attempt ends the call with nothing, not a reported failure.
    if (options_.Stopped()) return std::nullopt;
    if (!request_.follow.reconnect || !MayComeBack(failure->status, channel_.LastError())) {
      return Fail(*failure);
    }
    last_failure_ = failure;
    // Only the first failure of a wait is reported; later failed attempts only replace
    // last_failure_.
    if (!announced) {
      Report(*failure, err_);
      err_ << "vantrel: " << Describe(label_) << ": waiting for it to come back\n";
      Tell(HeldPortState::kWaiting, failure->message);
      announced = true;
    }
    wait_(wait);
    if (options_.Stopped()) return std::nullopt;
    wait = std::min(wait * 2, kLongestReopenWait);
  }
}

std::optional<ExitStatus> HeldPort::Send(std::string_view bytes) {
  ChunkedWriter writer(channel_, bytes, static_cast<uint32_t>(request_.target.baud_rate), options_,
                       err_);
  const bool ok = writer.Run();
  // Added before ok is checked, so the bytes a failed write did take still count in written().
  written_ += writer.written();
  if (ok || options_.Stopped()) return std::nullopt;
  const std::error_code error = channel_.LastError();
  const Failure failure = WriteFailure(label_, error, writer.written(), bytes.size());
  // The channel is closed whether the run goes on or not; Open(true) then reopens it without a
  // second "waiting" message.
  channel_.Close();
  if (!request_.follow.reconnect || !MayComeBack(failure.status, error)) return Fail(failure);
  last_failure_ = failure;
  Report(failure, err_);
  err_ << "vantrel: " << Describe(label_)
       << ": the rest of that piece is not sent; waiting for it to come back\n";
  Tell(HeldPortState::kWaiting, failure.message);
  return Open(true);
}

std::optional<ExitStatus> HeldPort::Close(size_t total) {
  // A failed close is reported with all that was written over the run against total, unless a stop
  // signal came.
  if (channel_.Close() || options_.Stopped()) return std::nullopt;
  return Fail(WriteFailure(label_, channel_.LastError(), written_, total));
}

}  // namespace vantrel::cli
