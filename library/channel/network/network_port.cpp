// The network back-end (network_port.h): a serial port that a port server serves over TCP, raw or
// with the COM port option of RFC 2217. Every wait goes through WaitFor (tcp_connection.h), which
// an interrupt ends.
#include "network/network_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "network/network_address.h"
#include "network/outgoing_write.h"
#include "network/tcp_connection.h"
#include "network/telnet_codec.h"
#include "serial_port.h"

namespace vantrel {
namespace {

using telnet::Agreement;
using telnet::ComPortCommand;

// A port server that serves another client accepts a connection and hangs up at once (ser2net
// sends "Port already in use" first). Over RFC 2217 the open's first request shows it; a raw
// open has nothing to ask and waits this long for the hang-up instead.
constexpr auto kRefusalTime = std::chrono::milliseconds(250);
// How long a close waits for the server to end the connection in turn, which ser2net does once
// its device has taken every byte (AwaitHangUp).
constexpr auto kClosingTime = std::chrono::seconds(2);
// The ceiling of the pause between two looks at the acknowledged bytes.
constexpr auto kLongestPause = std::chrono::milliseconds(50);

class NetworkSerialPort final : public SerialPort {
 public:
  NetworkSerialPort(NetworkProtocol protocol, int socket, PortInterrupt& interrupt)
      : protocol_(protocol), socket_(socket), interrupt_(interrupt) {}

  // The conversation that makes the connection a port: over RFC 2217 the options and the rate
  // in force, for a raw port a short wait for a hang-up.
  std::error_code Begin();
  // Releases the connection of a port that did not open.
  void Discard() {
    if (socket_ != -1) close(socket_);
  }

  std::error_code SetBaudRate(uint32_t baud_rate) override;
  // Also one stop bit and no parity, as on the other back-ends.
  std::error_code SetByteSize(DataBits data_bits) override;
  // RFC 2217 has no parity checking of its own: the server's port checks as its parity says.
  std::error_code SetParityCheck(ParityCheck) override { return Usable(); }
  std::error_code SetStopBits(StopBits stop_bits) override;
  // The queues are the sockets' and the server's: the recommendations change nothing.
  std::error_code SetOutputBufferSize(uint32_t) override { return Usable(); }
  std::error_code SetInputBufferSize(uint32_t) override { return Usable(); }
  std::error_code Write(const void* bytes, size_t count, size_t& written) override;
  std::error_code Close() override;

 private:
  bool Rfc2217() const { return protocol_ == NetworkProtocol::kRfc2217; }
  // Why operations fail once the connection is no longer of use; empty while it is.
  std::error_code Usable() const;
  // Takes in everything the server has sent: data is dropped, as the port only writes, and
  // Telnet commands go to the client, which queues its answers.
  std::error_code TakeIn();
  // Waits until the socket is ready for events or until deadline, taking in what the server
  // sends meanwhile. Returns kTimedOut, kCancelled at an interrupt, or the connection's error.
  std::error_code Await(short events, Clock::time_point deadline);
  // Sends bytes (commands, never data) whole by deadline, after the answers due.
  std::error_code Send(std::string bytes, Clock::time_point deadline);
  // Sends a COM port request and waits for the server's reply, whose value it returns.
  std::error_code Exchange(ComPortCommand command, const std::vector<uint8_t>& value,
                           std::vector<uint8_t>& reply);
  // A COM port request whose reply must repeat its value.
  std::error_code Setting(ComPortCommand command, const std::vector<uint8_t>& value);
  // The steps of a write: all of it handed to the socket, a piece at a time, with the answers
  // due meanwhile; what is pending handed over once; every byte acknowledged by the server.
  std::error_code HandOver(OutgoingWrite& out, Clock::time_point deadline);
  std::error_code HandPending(OutgoingWrite& out, Clock::time_point deadline);
  std::error_code AwaitAcknowledged(OutgoingWrite& out, Clock::time_point deadline);
  // Bytes the server has not acknowledged yet.
  size_t Unacknowledged() const { return UnacknowledgedBytes(socket_); }
  // Cuts the connection at once: what is still queued for the server is dropped, not sent.
  void Abort() {
    if (socket_ != -1) Reset(socket_);
    socket_ = -1;
  }
  // Keeps error as the reason every later operation fails, when it leaves the connection
  // useless. An operation that timed out or was interrupted cuts the connection, so that nothing
  // it left behind arrives later and no late reply is taken for the next request's. Returns
  // error.
  std::error_code Fail(std::error_code error);

  const NetworkProtocol protocol_;
  int socket_;                // -1 once the connection is cut
  PortInterrupt& interrupt_;  // the channel's, which every wait watches
  std::error_code broken_;
  telnet::ComPortClient telnet_;
  uint32_t baud_rate_ = kFallbackBaudRate;
};

std::error_code NetworkSerialPort::Usable() const {
  if (broken_) return broken_;
  if (socket_ == -1) return Errno(ENOTCONN);
  return {};
}

std::error_code NetworkSerialPort::Fail(std::error_code error) {
  if (error == kTimedOut || error == kCancelled) {
    Abort();
    if (!broken_) broken_ = Errno(ENOTCONN);
  } else if (!broken_) {
    broken_ = error;
  }
  return error;
}

std::error_code NetworkSerialPort::TakeIn() {
  uint8_t buffer[4096];
  // Bounded, so that a server that never stops sending cannot hold the port here.
  for (int reads = 0; reads < 64; ++reads) {
    const ssize_t count = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (count > 0) {
      if (Rfc2217() && !telnet_.Receive({buffer, static_cast<size_t>(count)})) {
        return NetworkError::kBrokenTelnet;
      }
      continue;
    }
    if (count == 0) return NetworkError::kConnectionClosed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return SocketError(errno);
  }
  return {};
}

std::error_code NetworkSerialPort::Await(short events, Clock::time_point deadline) {
  short revents = 0;
  const auto watched = static_cast<short>(events | POLLIN);
  if (const std::error_code error = WaitFor(socket_, watched, deadline, interrupt_, revents)) {
    return error;
  }
  if ((revents & (POLLIN | POLLHUP | POLLERR)) != 0) return TakeIn();
  return {};
}

std::error_code NetworkSerialPort::Send(std::string bytes, Clock::time_point deadline) {
  bytes.insert(0, telnet_.TakeAnswers());
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (telnet_.Suspended()) {
      if (const std::error_code error = Await(0, deadline)) return error;
      continue;
    }
    const ssize_t count =
        send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count > 0) {
      sent += static_cast<size_t>(count);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (const std::error_code error = Await(POLLOUT, deadline)) return error;
    } else if (errno != EINTR) {
      return SocketError(errno);
    }
  }
  return {};
}

std::error_code NetworkSerialPort::Exchange(ComPortCommand command,
                                            const std::vector<uint8_t>& value,
                                            std::vector<uint8_t>& reply) {
  const auto deadline = Clock::now() + kAnswerTime;
  std::error_code error = Send(telnet_.Request(command, value), deadline);
  while (!error && !telnet_.Reply(command)) {
    error = Await(0, deadline);
    // Answers to what came meanwhile go out at once: the server may wait for them.
    if (!error) error = Send({}, deadline);
  }
  if (error) return error == kTimedOut ? NetworkError::kNoReply : error;
  reply = *telnet_.Reply(command);
  return {};
}

std::error_code NetworkSerialPort::Setting(ComPortCommand command,
                                           const std::vector<uint8_t>& value) {
  if (const std::error_code error = Usable()) return error;
  std::vector<uint8_t> reply;
  if (const std::error_code error = Exchange(command, value, reply)) return Fail(error);
  // RFC 2217's server answers with the value now in force.
  if (reply != value) return NetworkError::kSettingRefused;
  return {};
}

std::error_code NetworkSerialPort::Begin() {
  // Hanging up at once is how a port server turns away a client while it serves another.
  auto opening_error = [](std::error_code error) {
    return error == NetworkError::kConnectionClosed
               ? std::make_error_code(std::errc::device_or_resource_busy)
               : error;
  };
  if (!Rfc2217()) {
    const auto until = Clock::now() + kRefusalTime;
    while (true) {
      const std::error_code error = Await(0, until);
      if (error == kTimedOut) return {};
      if (error) return opening_error(error);
    }
  }
  const auto deadline = Clock::now() + kAnswerTime;
  if (const std::error_code error = Send(telnet_.Start(), deadline)) return opening_error(error);
  while (telnet_.ComPort() == Agreement::kPending || telnet_.Binary() == Agreement::kPending) {
    std::error_code error = Await(0, deadline);
    if (!error) error = Send({}, deadline);
    if (error) return opening_error(error == kTimedOut ? NetworkError::kNoReply : error);
  }
  if (telnet_.ComPort() != Agreement::kOn || telnet_.Binary() != Agreement::kOn) {
    return NetworkError::kNotRfc2217;
  }
  // A rate of 0 asks for the one in force, which bounds the writes until SetBaudRate.
  std::vector<uint8_t> reply;
  if (const std::error_code error =
          Exchange(ComPortCommand::kSetBaudRate, telnet::BaudRateValue(0), reply)) {
    return opening_error(error);
  }
  const std::optional<uint32_t> rate = telnet::BaudRateOf(reply);
  if (!rate) return NetworkError::kBrokenTelnet;
  if (*rate != 0) baud_rate_ = *rate;
  return {};
}

std::error_code NetworkSerialPort::SetBaudRate(uint32_t baud_rate) {
  if (baud_rate == 0) return std::make_error_code(std::errc::invalid_argument);
  // A raw port cannot carry the rate, but its writes are bounded by it all the same.
  const std::error_code error =
      Rfc2217() ? Setting(ComPortCommand::kSetBaudRate, telnet::BaudRateValue(baud_rate))
                : Usable();
  if (!error) baud_rate_ = baud_rate;
  return error;
}

std::error_code NetworkSerialPort::SetByteSize(DataBits data_bits) {
  if (!Rfc2217()) return Usable();
  const auto bits = static_cast<uint8_t>(data_bits == DataBits::kFive    ? 5
                                         : data_bits == DataBits::kSix   ? 6
                                         : data_bits == DataBits::kSeven ? 7
                                                                         : 8);
  if (const std::error_code error = Setting(ComPortCommand::kSetDataSize, {bits})) return error;
  if (const std::error_code error = Setting(ComPortCommand::kSetParity, {telnet::kParityNone})) {
    return error;
  }
  return Setting(ComPortCommand::kSetStopSize, {telnet::kStopSizeOne});
}

std::error_code NetworkSerialPort::SetStopBits(StopBits stop_bits) {
  if (!Rfc2217()) return Usable();
  const uint8_t size = stop_bits == StopBits::kTwo            ? telnet::kStopSizeTwo
                       : stop_bits == StopBits::kOnePointFive ? telnet::kStopSizeOnePointFive
                                                              : telnet::kStopSizeOne;
  return Setting(ComPortCommand::kSetStopSize, {size});
}

// Like a serial write, a network write ends when the bytes have left: when the server has
// acknowledged every one. written counts the data bytes it has acknowledged, which is also what
// a failed write reports; a write that is stopped leaves nothing behind to arrive later.
std::error_code NetworkSerialPort::Write(const void* bytes, size_t count, size_t& written) {
  written = 0;
  if (const std::error_code error = Usable()) return error;
  if (count == 0) return {};
  const auto deadline = Clock::now() + WriteAllowance(count, baud_rate_);
  OutgoingWrite out({static_cast<const uint8_t*>(bytes), count}, Rfc2217(), Unacknowledged());
  std::error_code error = HandOver(out, deadline);
  if (!error) error = AwaitAcknowledged(out, deadline);
  if (error) {
    // Before Fail cuts the connection, a last look tells what the server has taken meanwhile.
    if (error == kTimedOut || error == kCancelled) out.NoteUnacknowledged(Unacknowledged());
    written = out.DataAcknowledged();
    return Fail(error);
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
  while (true) {
    if (const std::error_code error = TakeIn()) return error;
    out.AddAnswers(telnet_.TakeAnswers());
    if (out.Pending() == 0 && !out.AllEncoded() && !telnet_.Suspended()) out.EncodeNextPiece();
    if (out.AllHanded()) return {};
    const std::error_code error =
        out.Pending() == 0 || telnet_.Suspended() ? Await(0, deadline) : HandPending(out, deadline);
    if (error) return error;
  }
}

std::error_code NetworkSerialPort::HandPending(OutgoingWrite& out, Clock::time_point deadline) {
  const ssize_t sent = send(socket_, out.next(), out.Pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent > 0) {
    out.Handed(static_cast<size_t>(sent), Unacknowledged());
    return {};
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) return Await(POLLOUT, deadline);
  if (errno == EINTR) return {};
  return SocketError(errno);
}

// The acknowledgements come within a round trip, or as fast as the server's port takes the
// bytes.
std::error_code NetworkSerialPort::AwaitAcknowledged(OutgoingWrite& out,
                                                     Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    // A reset drops the queue without acknowledging it: the socket's error tells.
    int reset = 0;
    socklen_t length = sizeof reset;
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &reset, &length) == 0 && reset != 0) {
      return SocketError(reset);
    }
    const size_t queued = Unacknowledged();
    out.NoteUnacknowledged(queued);
    if (queued == 0) return {};
    const auto now = Clock::now();
    if (now >= deadline) return kTimedOut;
    const std::error_code error = Await(0, std::min(deadline, now + pause));
    if (error && error != kTimedOut) return error;
    pause = std::min(pause * 2, kLongestPause);
  }
}

std::error_code NetworkSerialPort::Close() {
  if (socket_ == -1) return {};
  std::error_code result;
  // A server closes its port as soon as the client hangs up, and ser2net then flushes it: what
  // a pseudo-terminal's reader has not yet taken is lost. Over RFC 2217 a request answered
  // after the last byte shows that the server has handed every byte to its port. An interrupt
  // ends these waits; the connection is closed all the same.
  if (Rfc2217() && !broken_) {
    std::vector<uint8_t> reply;
    if (Exchange(ComPortCommand::kSetBaudRate, telnet::BaudRateValue(0), reply) == kCancelled) {
      result = kCancelled;
    }
  }
  if (!result) result = AwaitHangUp(socket_, Clock::now() + kClosingTime, interrupt_);
  if (close(socket_) != 0) result = Errno(errno);
  socket_ = -1;
  return result;
}

}  // namespace

std::unique_ptr<SerialPort> OpenNetworkPort(const char* address_text, PortInterrupt& interrupt,
                                            std::error_code& error) {
  const std::optional<NetworkAddress> address = ParseNetworkAddress(address_text);
  if (!address) {
    error = NetworkError::kMalformedAddress;
    return nullptr;
  }
  const int socket = ConnectTo(*address, interrupt, error);
  if (socket == -1) return nullptr;
  auto port = std::make_unique<NetworkSerialPort>(address->protocol, socket, interrupt);
  if ((error = port->Begin())) {
    port->Discard();
    return nullptr;
  }
  error.clear();
  return port;
}

}  // namespace vantrel
