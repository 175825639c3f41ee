// The network back-end's delivery (network_serial_port.h): the writes, and the close that lets
// the server's port send what it holds before the connection ends.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "network/network_serial_port.h"

namespace vantrel {
namespace {

using telnet::ComPortCommand;

// How long a close waits for the server to end the connection in turn, which ser2net does as
// soon as it sees the client's end (AwaitHangUp).
constexpr auto kClosingTime = std::chrono::seconds(2);
// The ceiling of the pause between two looks at the acknowledged bytes.
constexpr auto kLongestPause = std::chrono::milliseconds(50);

// The request that follows the data of a write and of a close: the server answers it only once
// it has taken every byte before it. A rate of 0 asks for the rate in force and changes nothing.
constexpr ComPortCommand kConfirmation = ComPortCommand::kSetBaudRate;

}  // namespace

// Like a serial write, a network write ends when the bytes have left: when the server has
// taken every one. Over TCP that is its acknowledgement, all a raw port can know; over RFC 2217
// the server also answers a request sent after the last byte, which it reads only once it has
// taken every byte before it. The write is bounded by the backlog it joins (backlog.h). written
// counts the data bytes the server has acknowledged, which is also what a failed write reports
// (none when the server turned the client away: EBUSY); a write that is stopped leaves nothing
// behind to arrive later.
std::error_code NetworkSerialPort::Write(const void* bytes, size_t count, size_t& written) {
  written = 0;
  if (const std::error_code error = Usable()) return error;
  if (count == 0) return {};
  backlog_.Add(count, baud_rate_, Clock::now());
  const auto deadline = backlog_.Deadline();
  OutgoingWrite out({static_cast<const uint8_t*>(bytes), count}, Rfc2217(), Unacknowledged());
  std::error_code error = HandOver(out, deadline);
  if (!error) error = AwaitTaken(out, deadline);
  if (error) {
    // Before Fail cuts the connection, a last look tells what the server has taken meanwhile.
    if (error == kTimedOut || error == kCancelled) out.NoteUnacknowledged(Unacknowledged());
    error = Fail(error);
    // A server that turned the client away has read none of what its system acknowledged.
    written = error == std::errc::device_or_resource_busy ? 0 : out.DataAcknowledged();
    return error;
  }
  written = count;
  // Answers to what came during the wait. A failure here is the next operation's to report, but
  // an interrupt ends this one.
  error = Send({}, deadline);
  if (error == kCancelled) return Fail(error);
  if (error && error != kTimedOut) Fail(error);
  return {};
}

std::error_code NetworkSerialPort::HandOver(OutgoingWrite& out, Clock::time_point deadline) {
  bool confirmation_asked = !Rfc2217();
  while (true) {
    if (const std::error_code error = TakeIn()) return error;
    out.AddAnswers(telnet_.TakeAnswers());
    if (out.Pending() == 0 && !out.AllEncoded() && !telnet_.Suspended()) out.EncodeNextPiece();
    if (out.AllEncoded() && !confirmation_asked) {
      out.AddAnswers(telnet_.Request(kConfirmation, telnet::BaudRateValue(0)));
      confirmation_asked = true;
    }
    if (out.AllHanded()) return {};
    const std::error_code error =
        out.Pending() == 0 || telnet_.Suspended() ? Await(0, deadline) : HandPending(out, deadline);
    if (error) return error;
  }
}

std::error_code NetworkSerialPort::HandPending(OutgoingWrite& out, Clock::time_point deadline) {
  size_t sent = 0;
  if (const std::error_code error = SendNow(socket_, out.next(), out.Pending(), sent)) {
    return error;
  }
  if (sent == 0) return Await(POLLOUT, deadline);
  if (trace_) trace_->Sent({reinterpret_cast<const uint8_t*>(out.next()), sent});
  out.Handed(sent, Unacknowledged());
  return {};
}

// The acknowledgements come within a round trip, or as fast as the server's port takes the
// bytes; the answer to the request after them as soon as the server has read up to it.
std::error_code NetworkSerialPort::AwaitTaken(OutgoingWrite& out, Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    // A reset drops the queue without acknowledging it: the socket's error tells.
    if (const std::error_code reset = ConnectionError(socket_)) return reset;
    const size_t queued = Unacknowledged();
    out.NoteUnacknowledged(queued);
    if (queued == 0 && (!Rfc2217() || telnet_.Reply(kConfirmation))) return {};
    const auto now = Clock::now();
    if (now >= deadline) return kTimedOut;
    const std::error_code error = Await(0, std::min(deadline, now + pause));
    if (error && error != kTimedOut) return error;
    pause = std::min(pause * 2, kLongestPause);
  }
}

std::error_code NetworkSerialPort::Close() {
  if (socket_ == kNoSocket) return {};
  // A forked child's copy of the port releases nothing: its parent's connection stays.
  if (!OpenedIn(opener_)) return CloseSocket();
  // A connection that an operation found broken has had its failure reported.
  std::error_code result = broken_ ? std::error_code() : TurnedAway(Finish());
  const std::error_code closed = CloseSocket();
  return result ? result : closed;
}

// A server closes its port as soon as the client hangs up, and ser2net then flushes it: what the
// port has not yet sent is lost. So the close waits, over RFC 2217, for the answer to a request
// after the last byte (the server has taken them all), then until a port at the rate has had
// time to send the backlog, and only then hangs up. A server that ends the connection before
// that has not served the bytes: the close fails. An interrupt ends these waits.
std::error_code NetworkSerialPort::Finish() {
  const auto deadline = std::max(backlog_.Deadline(), Clock::now() + kAnswerTime);
  if (Rfc2217()) {
    std::vector<uint8_t> reply;
    if (const std::error_code error =
            Exchange(kConfirmation, telnet::BaudRateValue(0), deadline, reply)) {
      return error;
    }
  }
  while (Clock::now() < backlog_.Sent()) {
    const std::error_code error = Await(0, backlog_.Sent());
    if (error == kTimedOut) break;
    if (error) return error;
  }
  // The server's end that came before the client's is no answer to it.
  if (const std::error_code error = TakeIn()) return error;
  const std::error_code error = AwaitHangUp(socket_, Clock::now() + kClosingTime, interrupt_);
  // Over RFC 2217 the server's answer has shown that it took every byte: a hang-up that does not
  // come in time fails only a raw port whose delivery nothing else shows (Windows).
  if (error == kTimedOut && Rfc2217()) return {};
  return error;
}

}  // namespace vantrel
