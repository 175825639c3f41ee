// The network back-end (network_port.h): a serial port that a port server serves over TCP, raw or
// with the COM port option of RFC 2217. Every wait polls the socket together with an eventfd
// that Close signals, so a Close from another thread cuts a stalled operation short.
#include "network/network_port.h"

#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "network/network_address.h"
#include "network/telnet_codec.h"
#include "serial_port.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;
using telnet::Agreement;
using telnet::ComPortCommand;

// How long the host and the server have for each answer: the name lookup, the connection, the
// Telnet negotiation and every COM port request.
constexpr auto kAnswerTime = std::chrono::seconds(5);
// A port server that serves another client accepts a connection and hangs up at once (ser2net
// sends "Port already in use" first). Over RFC 2217 the open's first request shows it; a raw
// open has nothing to ask and waits this long for the hang-up instead.
constexpr auto kRefusalTime = std::chrono::milliseconds(250);
// How long a close waits for the server to end the connection in turn, which ser2net does once
// its device has taken every byte.
constexpr auto kClosingTime = std::chrono::seconds(2);
// Data goes to the socket in pieces of this size, each encoded whole.
constexpr size_t kPiece = 64 * 1024;
// The ceiling of the pause between two looks at the acknowledged bytes.
constexpr auto kLongestPause = std::chrono::milliseconds(50);

// The errors with which a socket tells that the server has gone.
std::error_code SocketError(int error) {
  if (error == EPIPE || error == ECONNRESET || error == ECONNABORTED) {
    return NetworkError::kConnectionClosed;
  }
  return Errno(error);
}

const std::error_code kTimedOut = std::make_error_code(std::errc::timed_out);
const std::error_code kCancelled = std::make_error_code(std::errc::operation_canceled);

// poll until deadline, restarted after a signal. Returns poll's result.
int PollUntil(pollfd* fds, nfds_t count, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ready = poll(fds, count, static_cast<int>(std::clamp<int64_t>(left, 0, 60'000)));
    if (ready == -1 && errno == EINTR) continue;
    if (ready == 0 && Clock::now() < deadline) continue;  // the 60-second slice ran out
    return ready;
  }
}

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// A lookup of the host's addresses. getaddrinfo cannot be bounded in time, so it runs in a thread
// of its own, which a lookup given up on leaves to finish alone: the state they share lives until
// both are done with it, and the thread frees what it finds too late.
struct Lookup {
  std::mutex lock;
  std::condition_variable done_changed;
  bool done = false;
  bool abandoned = false;
  int result = EAI_FAIL;
  AddressList found;
};

std::error_code Resolve(const NetworkAddress& address, Clock::time_point deadline,
                        AddressList& found) {
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host = address.host, service = address.port] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV;
      addrinfo* list = nullptr;
      const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
      AddressList owned(result == 0 ? list : nullptr);
      const std::lock_guard<std::mutex> hold(lookup->lock);
      if (lookup->abandoned) return;
      lookup->result = result;
      lookup->found = std::move(owned);
      lookup->done = true;
      lookup->done_changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return NetworkError::kHostNotFound;
  }
  std::unique_lock<std::mutex> hold(lookup->lock);
  if (!lookup->done_changed.wait_until(hold, deadline, [&] { return lookup->done; })) {
    lookup->abandoned = true;
    return NetworkError::kHostNotFound;
  }
  if (lookup->result != 0) return NetworkError::kHostNotFound;
  found = std::move(lookup->found);
  return {};
}

// Connects to the first of the addresses that accepts, all within deadline. Returns the
// connected socket (non-blocking), or -1 with error: the last address's refusal, or kNoAnswer.
int Connect(const addrinfo* addresses, Clock::time_point deadline, std::error_code& error) {
  error = NetworkError::kHostNotFound;
  for (const addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
    const int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          address->ai_protocol);
    if (fd == -1) {
      error = Errno(errno);
      continue;
    }
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) return fd;
    if (errno != EINPROGRESS) {
      error = Errno(errno);
      close(fd);
      continue;
    }
    pollfd wait{fd, POLLOUT, 0};
    const int ready = PollUntil(&wait, 1, deadline);
    int result = 0;
    socklen_t length = sizeof result;
    if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) == 0 && result == 0) {
      return fd;
    }
    close(fd);
    if (ready == 0) {
      error = NetworkError::kNoAnswer;
      return -1;  // the time for every address is spent
    }
    error = Errno(ready == 1 ? result : errno);
  }
  return -1;
}

// The bytes of one write on their way to the socket: encoded data, and the Telnet answers put
// between its pieces, whose places are kept so that the data bytes taken can be counted.
struct Outgoing {
  std::string wire;  // encoded, not yet handed to the socket from offset on
  size_t offset = 0;
  size_t handed = 0;                               // wire bytes of this write handed to the socket
  std::vector<std::pair<size_t, size_t>> answers;  // where each answer starts, and its length

  size_t Pending() const { return wire.size() - offset; }
  void Handed(size_t count) {
    offset += count;
    handed += count;
    if (offset == wire.size()) {
      wire.clear();
      offset = 0;
    }
  }
  void AddAnswers(const std::string& bytes) {
    if (bytes.empty()) return;
    answers.emplace_back(handed + Pending(), bytes.size());
    wire += bytes;
  }
  // How many of the first wire_bytes bytes handed carried data.
  size_t DataWithin(size_t wire_bytes) const {
    size_t data = wire_bytes;
    for (const auto& [start, length] : answers) {
      if (start < wire_bytes) data -= std::min(length, wire_bytes - start);
    }
    return data;
  }
};

class NetworkSerialPort final : public SerialPort {
 public:
  NetworkSerialPort(NetworkProtocol protocol, int socket, int wake)
      : protocol_(protocol), socket_(socket), wake_(wake) {}

  // The conversation that makes the connection a port: over RFC 2217 the options and the rate
  // in force, for a raw port a short wait for a hang-up.
  std::error_code Begin();
  // Releases the connection of a port that did not open.
  void Discard() {
    if (socket_ != -1) close(socket_);
    close(wake_);
  }

  std::error_code SetBaudRate(uint32_t baud_rate) override;
  // Also one stop bit and no parity, as on the other back-ends.
  std::error_code SetByteSize(DataBits data_bits) override;
  // RFC 2217 has no parity checking of its own: the server's port checks as its parity says.
  std::error_code SetParityCheck(ParityCheck) override { return Check(); }
  std::error_code SetStopBits(StopBits stop_bits) override;
  // The queues are the sockets' and the server's: the recommendations change nothing.
  std::error_code SetOutputBufferSize(uint32_t) override { return Check(); }
  std::error_code SetInputBufferSize(uint32_t) override { return Check(); }
  std::error_code Write(const void* bytes, size_t count, size_t& written) override;
  std::error_code Close() override;

 private:
  bool Rfc2217() const { return protocol_ == NetworkProtocol::kRfc2217; }
  // Why operations fail once the connection is no longer of use; empty while it is.
  std::error_code Usable() const;
  // Usable, for an operation that has nothing else to do.
  std::error_code Check() {
    std::lock_guard<std::mutex> hold(operation_);
    return Usable();
  }
  // Takes in everything the server has sent: data is dropped, as the port only writes, and
  // Telnet commands go to the client, which queues its answers.
  std::error_code TakeIn();
  // Waits until the socket is ready for events or until deadline, taking in what the server
  // sends meanwhile. Returns kTimedOut, kCancelled when Close woke it, or the connection's error.
  std::error_code Await(short events, Clock::time_point deadline);
  // Sends bytes (commands, never data) whole by deadline, after the answers due.
  std::error_code Send(std::string bytes, Clock::time_point deadline);
  // Sends a COM port request and waits for the server's reply, whose value it returns.
  std::error_code Exchange(ComPortCommand command, const std::vector<uint8_t>& value,
                           std::vector<uint8_t>& reply);
  // A COM port request whose reply must repeat its value, made under the operation's lock.
  std::error_code Setting(ComPortCommand command, const std::vector<uint8_t>& value);
  // Bytes the server has not acknowledged yet.
  size_t Unacknowledged() const;
  // Cuts the connection at once: what is still queued for the server is dropped, not sent.
  void Abort();
  // Keeps error as the reason every later operation fails, when it leaves the connection
  // useless (a time-out and a cancelled write have cut it already). Returns error.
  std::error_code Fail(std::error_code error);

  const NetworkProtocol protocol_;
  int socket_;      // -1 once the connection is cut
  const int wake_;  // eventfd: readable once Close has begun
  std::atomic<bool> closing_{false};
  std::mutex operation_;  // held by each operation, and by Close once it has woken it
  std::error_code broken_;
  telnet::ComPortClient telnet_;
  uint32_t baud_rate_ = kFallbackBaudRate;
};

std::error_code NetworkSerialPort::Usable() const {
  if (closing_) return kCancelled;
  if (broken_) return broken_;
  if (socket_ == -1) return Errno(ENOTCONN);
  return {};
}

std::error_code NetworkSerialPort::Fail(std::error_code error) {
  if (error != kTimedOut && error != kCancelled && !broken_) broken_ = error;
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
  pollfd fds[] = {{socket_, static_cast<short>(events | POLLIN), 0}, {wake_, POLLIN, 0}};
  const int ready = PollUntil(fds, 2, deadline);
  if (ready == -1) return Errno(errno);
  if (ready == 0) return kTimedOut;
  if (fds[1].revents != 0) return kCancelled;
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) return TakeIn();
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
  std::lock_guard<std::mutex> hold(operation_);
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
  std::lock_guard<std::mutex> hold(operation_);
  // A raw port cannot carry the rate, but its writes are bounded by it all the same.
  const std::error_code error =
      Rfc2217() ? Setting(ComPortCommand::kSetBaudRate, telnet::BaudRateValue(baud_rate))
                : Usable();
  if (!error) baud_rate_ = baud_rate;
  return error;
}

std::error_code NetworkSerialPort::SetByteSize(DataBits data_bits) {
  std::lock_guard<std::mutex> hold(operation_);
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
  std::lock_guard<std::mutex> hold(operation_);
  if (!Rfc2217()) return Usable();
  const uint8_t size = stop_bits == StopBits::kTwo            ? telnet::kStopSizeTwo
                       : stop_bits == StopBits::kOnePointFive ? telnet::kStopSizeOnePointFive
                                                              : telnet::kStopSizeOne;
  return Setting(ComPortCommand::kSetStopSize, {size});
}

size_t NetworkSerialPort::Unacknowledged() const {
  int queued = 0;
  if (ioctl(socket_, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return static_cast<size_t>(queued);
}

void NetworkSerialPort::Abort() {
  if (socket_ == -1) return;
  const linger at_once{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  close(socket_);
  socket_ = -1;
}

// Like a serial write, a network write ends when the bytes have left: when the server has
// acknowledged every one. written counts the data bytes it has acknowledged, which is also what
// a failed write reports.
std::error_code NetworkSerialPort::Write(const void* bytes, size_t count, size_t& written) {
  std::lock_guard<std::mutex> hold(operation_);
  written = 0;
  if (const std::error_code error = Usable()) return error;
  if (count == 0) return {};
  const std::span<const uint8_t> data(static_cast<const uint8_t*>(bytes), count);
  const auto deadline = Clock::now() + WriteAllowance(count, baud_rate_);

  Outgoing out;
  size_t encoded = 0;  // data bytes put into out
  const size_t queued_before = Unacknowledged();
  size_t queued = queued_before;  // the last look at the unacknowledged bytes
  auto taken = [&] {
    const size_t acknowledged =
        out.handed - std::min(out.handed, queued - std::min(queued, queued_before));
    const size_t data_wire = out.DataWithin(acknowledged);
    return Rfc2217() ? telnet::DataBytesWithin(data, data_wire) : data_wire;
  };
  // A write that is stopped leaves nothing behind to arrive later.
  auto stop = [&](std::error_code error) {
    written = taken();
    if (error == kTimedOut || error == kCancelled) {
      Abort();
      if (!broken_) broken_ = Errno(ENOTCONN);
    }
    return Fail(error);
  };

  while (true) {
    if (closing_) return stop(kCancelled);
    if (const std::error_code error = TakeIn()) return stop(error);
    out.AddAnswers(telnet_.TakeAnswers());
    if (out.Pending() == 0 && encoded < count && !telnet_.Suspended()) {
      const size_t piece = std::min(kPiece, count - encoded);
      if (Rfc2217()) {
        telnet::AppendData(out.wire, data.subspan(encoded, piece));
      } else {
        out.wire.assign(reinterpret_cast<const char*>(data.data() + encoded), piece);
      }
      encoded += piece;
    }
    if (out.Pending() == 0 && encoded == count) break;
    if (out.Pending() == 0 || telnet_.Suspended()) {
      if (const std::error_code error = Await(0, deadline)) return stop(error);
      continue;
    }
    const ssize_t sent =
        send(socket_, out.wire.data() + out.offset, out.Pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      out.Handed(static_cast<size_t>(sent));
      queued = Unacknowledged();
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (const std::error_code error = Await(POLLOUT, deadline)) return stop(error);
    } else if (errno != EINTR) {
      return stop(SocketError(errno));
    }
  }

  // Everything is handed over; the acknowledgements come within a round trip, or as fast as
  // the server's port takes the bytes.
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    // A reset drops the queue without acknowledging it: the socket's error tells.
    int reset = 0;
    socklen_t length = sizeof reset;
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &reset, &length) == 0 && reset != 0) {
      return stop(SocketError(reset));
    }
    if ((queued = Unacknowledged()) == 0) break;
    const auto now = Clock::now();
    if (now >= deadline) return stop(kTimedOut);
    const std::error_code error = Await(0, std::min(deadline, now + pause));
    if (error && error != kTimedOut) return stop(error);
    pause = std::min(pause * 2, kLongestPause);
  }
  written = count;
  // Answers to what came during the wait; a failure here is the next operation's to report.
  if (const std::error_code error = Send({}, deadline)) Fail(error);
  return {};
}

std::error_code NetworkSerialPort::Close() {
  closing_ = true;
  uint64_t wake = 1;
  static_cast<void>(write(wake_, &wake, sizeof wake));
  std::lock_guard<std::mutex> hold(operation_);
  // The operation it woke, if any, has returned: the close's own waits need a quiet eventfd.
  static_cast<void>(read(wake_, &wake, sizeof wake));
  std::error_code result;
  if (socket_ != -1) {
    // A server closes its port as soon as the client hangs up, and ser2net then flushes it:
    // what a pseudo-terminal's reader has not yet taken is lost. Over RFC 2217 a request
    // answered after the last byte shows that the server has handed every byte to its port.
    if (Rfc2217() && !broken_) {
      std::vector<uint8_t> reply;
      static_cast<void>(Exchange(ComPortCommand::kSetBaudRate, telnet::BaudRateValue(0), reply));
    }
    // The server sees the end of the stream after the last byte, finishes, and hangs up in turn;
    // its answer is read so that nothing unread turns the close into a reset.
    shutdown(socket_, SHUT_WR);
    const auto deadline = Clock::now() + kClosingTime;
    pollfd wait{socket_, POLLIN, 0};
    char buffer[4096];
    while (PollUntil(&wait, 1, deadline) > 0) {
      const ssize_t count = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) break;
    }
    if (close(socket_) != 0) result = Errno(errno);
    socket_ = -1;
  }
  close(wake_);
  return result;
}

}  // namespace

std::unique_ptr<SerialPort> OpenNetworkPort(const char* address_text, std::error_code& error) {
  const std::optional<NetworkAddress> address = ParseNetworkAddress(address_text);
  if (!address) {
    error = NetworkError::kMalformedAddress;
    return nullptr;
  }
  AddressList addresses;
  if ((error = Resolve(*address, Clock::now() + kAnswerTime, addresses))) return nullptr;
  const int socket = Connect(addresses.get(), Clock::now() + kAnswerTime, error);
  if (socket == -1) return nullptr;
  // Small writes go out at once; the write waits for their acknowledgement anyway.
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake == -1) {
    error = Errno(errno);
    close(socket);
    return nullptr;
  }
  auto port = std::make_unique<NetworkSerialPort>(address->protocol, socket, wake);
  if ((error = port->Begin())) {
    port->Discard();
    return nullptr;
  }
  error.clear();
  return port;
}

}  // namespace vantrel
