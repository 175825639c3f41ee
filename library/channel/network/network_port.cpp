// The network back-end's conversation with the server (network_serial_port.h): the open, the
// line settings and the COM port requests. The delivery is network_write.cpp's.
#include "network/network_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "network/network_serial_port.h"

namespace vantrel {
namespace {

using telnet::Agreement;
using telnet::ComPortCommand;

// A port server that serves another client accepts a connection and hangs up at once: ser2net
// sends "Port already in use" first. Over RFC 2217 the open's first request shows it. A raw port
// has nothing to ask and sends at once, without waiting for what a refusal would say: a server
// that has said something and hung up within this time of the connection has turned the client
// away, whatever it was doing then.
constexpr auto kRefusalTime = std::chrono::milliseconds(250);

// The error of a port that a server turned away as busy.
std::error_code Busy() {
  return std::make_error_code(std::errc::device_or_resource_busy);
}

}  // namespace

NetworkSerialPort::NetworkSerialPort(NetworkProtocol protocol, Socket socket,
                                     PortInterrupt& interrupt)
    : protocol_(protocol),
      socket_(socket),
      opener_(ThisProcess()),
      connected_(Clock::now()),
      interrupt_(interrupt) {
  ClosedInChildren(socket_);
}

void NetworkSerialPort::Discard() {
  CloseSocket();
}

void NetworkSerialPort::Abort() {
  if (socket_ != kNoSocket && OpenedIn(opener_)) {
    NotClosedInChildren(socket_);
    Reset(socket_);
  }
  socket_ = kNoSocket;
}

std::error_code NetworkSerialPort::CloseSocket() {
  const Socket socket = std::exchange(socket_, kNoSocket);
  if (socket == kNoSocket || !OpenedIn(opener_)) return {};
  NotClosedInChildren(socket);
  return CloseConnection(socket);
}

std::error_code NetworkSerialPort::Usable() const {
  // In a forked child the connection is gone already (port_descriptors.h).
  if (!OpenedIn(opener_)) return Errno(EBADF);
  if (broken_) return broken_;
  if (socket_ == kNoSocket) return Errno(ENOTCONN);
  return {};
}

std::error_code NetworkSerialPort::TurnedAway(std::error_code error) const {
  if (Rfc2217() || error != NetworkError::kConnectionClosed || !server_spoke_) return error;
  return Clock::now() - connected_ < kRefusalTime ? Busy() : error;
}

std::error_code NetworkSerialPort::Fail(std::error_code error) {
  error = TurnedAway(error);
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
    size_t count = 0;
    if (const std::error_code error = ReceiveNow(socket_, buffer, sizeof buffer, count)) {
      if (trace_) trace_->ReceiveEnded(error);
      return error;
    }
    if (count == 0) break;
    server_spoke_ = true;
    if (trace_) trace_->Received({buffer, count});
    if (Rfc2217() && !telnet_.Receive({buffer, count})) return NetworkError::kBrokenTelnet;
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
    size_t count = 0;
    if (const std::error_code error =
            SendNow(socket_, bytes.data() + sent, bytes.size() - sent, count)) {
      return error;
    }
    if (trace_ && count > 0) {
      trace_->Sent({reinterpret_cast<const uint8_t*>(bytes.data()) + sent, count});
    }
    sent += count;
    if (count == 0) {
      if (const std::error_code error = Await(POLLOUT, deadline)) return error;
    }
  }
  return {};
}

std::error_code NetworkSerialPort::Exchange(ComPortCommand command,
                                            const std::vector<uint8_t>& value,
                                            Clock::time_point deadline,
                                            std::vector<uint8_t>& reply) {
  std::error_code error = Send(telnet_.Request(command, value), deadline);
  while (!error && !telnet_.Reply(command)) {
    error = Await(0, deadline);
    // Answers to what came meanwhile go out at once: the server may wait for them.
    if (!error) error = Send({}, deadline);
  }
  if (error) return error;
  reply = *telnet_.Reply(command);
  return {};
}

std::error_code NetworkSerialPort::Settings(std::initializer_list<Setting> settings) {
  if (const std::error_code error = Usable()) return error;
  // One round trip for all of them: the requests go out together, and the replies are read
  // as they come. A value the server has confirmed already is in force and is not asked again.
  std::vector<const Setting*> asked;
  std::string requests;
  for (const Setting& setting : settings) {
    const auto in_force = in_force_.find(setting.command);
    if (in_force != in_force_.end() && in_force->second == setting.value) continue;
    requests += telnet_.Request(setting.command, setting.value);
    asked.push_back(&setting);
  }
  if (asked.empty()) return {};
  const auto deadline = Clock::now() + kAnswerTime;
  const auto all_replied = [&] {
    return std::all_of(asked.begin(), asked.end(),
                       [&](const Setting* setting) { return telnet_.Reply(setting->command); });
  };
  std::error_code error = Send(std::move(requests), deadline);
  while (!error && !all_replied()) {
    error = Await(0, deadline);
    // Answers to what came meanwhile go out at once: the server may wait for them.
    if (!error) error = Send({}, deadline);
  }
  if (error) return Fail(error == kTimedOut ? NetworkError::kNoReply : error);
  // RFC 2217's server answers with the value now in force: each is checked, in order.
  for (const Setting* setting : asked) {
    if (*telnet_.Reply(setting->command) != setting->value) {
      in_force_.erase(setting->command);
      return NetworkError::kSettingRefused;
    }
    in_force_[setting->command] = setting->value;
  }
  return {};
}

std::error_code NetworkSerialPort::Begin() {
  // Hanging up at once is how a port server turns away a client while it serves another.
  auto opening_error = [](std::error_code error) {
    return error == NetworkError::kConnectionClosed ? Busy() : error;
  };
  // A raw port waits for nothing: a refusal that has come already is taken here, a later one
  // fails the write or the close (TurnedAway).
  if (!Rfc2217()) return TurnedAway(TakeIn());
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
  if (const std::error_code error = Exchange(ComPortCommand::kSetBaudRate, telnet::BaudRateValue(0),
                                             Clock::now() + kAnswerTime, reply)) {
    return opening_error(error == kTimedOut ? NetworkError::kNoReply : error);
  }
  const std::optional<uint32_t> rate = telnet::BaudRateOf(reply);
  if (!rate) return NetworkError::kBrokenTelnet;
  // No lower than the rate for a port that cannot tell: a server that reports a rate of a few
  // bits a second would stretch the bounds to hours.
  baud_rate_ = std::max(*rate, kFallbackBaudRate);
  return {};
}

std::error_code NetworkSerialPort::SetBaudRate(uint32_t baud_rate) {
  if (baud_rate == 0) return std::make_error_code(std::errc::invalid_argument);
  // A raw port cannot carry the rate, but its writes are bounded by it all the same; so are
  // those of a server that refuses it, whose own rate says nothing of what the caller can wait.
  const std::error_code error =
      Rfc2217() ? Settings({{ComPortCommand::kSetBaudRate, telnet::BaudRateValue(baud_rate)}})
                : Usable();
  if (!error || error == NetworkError::kSettingRefused) baud_rate_ = baud_rate;
  return error;
}

std::error_code NetworkSerialPort::SetByteSize(DataBits data_bits) {
  if (!Rfc2217()) return Usable();
  const auto bits = static_cast<uint8_t>(data_bits == DataBits::kFive    ? 5
                                         : data_bits == DataBits::kSix   ? 6
                                         : data_bits == DataBits::kSeven ? 7
                                                                         : 8);
  return Settings({{ComPortCommand::kSetDataSize, {bits}},
                   {ComPortCommand::kSetParity, {telnet::kParityNone}},
                   {ComPortCommand::kSetStopSize, {telnet::kStopSizeOne}}});
}

std::error_code NetworkSerialPort::SetStopBits(StopBits stop_bits) {
  if (!Rfc2217()) return Usable();
  const uint8_t size = stop_bits == StopBits::kTwo            ? telnet::kStopSizeTwo
                       : stop_bits == StopBits::kOnePointFive ? telnet::kStopSizeOnePointFive
                                                              : telnet::kStopSizeOne;
  return Settings({{ComPortCommand::kSetStopSize, {size}}});
}

std::unique_ptr<SerialPort> OpenNetworkPort(const char* address_text, PortInterrupt& interrupt,
                                            PortObserver* observer, std::error_code& error) {
  const std::optional<NetworkAddress> address = ParseNetworkAddress(address_text);
  if (!address) {
    error = NetworkError::kMalformedAddress;
    return nullptr;
  }
  const Socket socket = ConnectTo(*address, interrupt, error);
  if (socket == kNoSocket) return nullptr;
  auto port = std::make_unique<NetworkSerialPort>(address->protocol, socket, interrupt);
  if (observer != nullptr) port->TraceTo(*observer);
  if ((error = port->Begin())) {
    port->Discard();
    return nullptr;
  }
  error.clear();
  return port;
}

}  // namespace vantrel
