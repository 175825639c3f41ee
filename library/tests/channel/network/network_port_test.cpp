// The network back-end through the channel: against a real ser2net serving pseudo-terminals, and
// against servers of the test's own for what ser2net never does (nonsense, silence, a stalled
// reader).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line_settings.h"
#include "network/network_address.h"
#include "network/telnet_codec.h"
#include "serial_channel.h"
#include "support/com_port_server.h"
#include "support/eventually.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "support/tcp_server.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::PtyPair;
using test::ReadSome;
using test::ReadUntilClosed;
using test::SendAll;
using test::Ser2netServer;
using Protocol = Ser2netServer::Protocol;

// Every byte value once, then 0xFF three times over, which a Telnet stream must double.
std::string AllByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes + "\xff\xff\xff";
}

const char* NameOf(Protocol protocol) {
  return protocol == Protocol::kRfc2217 ? "rfc2217" : "raw tcp";
}

// ser2net serving two pseudo-terminals, one over RFC 2217 and one raw. ser2net flushes its
// port when the client hangs up, which on a pseudo-terminal drops what the test has not read
// yet: the tests read what they wrote before they close.
// Opens channel on address and writes bytes, then closes it unless the open failed. Returns the
// first failure's error, or empty when everything succeeded.
std::error_code SendThrough(SerialChannel& channel, const std::string& address,
                            const std::string& bytes, size_t* written = nullptr) {
  if (!channel.OpenDevicePath(address.c_str())) return channel.LastError();
  size_t taken = 0;
  const bool wrote = channel.Write(bytes.data(), bytes.size(), &taken);
  if (written != nullptr) *written = taken;
  if (!wrote) return channel.LastError();
  return channel.Close() ? std::error_code() : channel.LastError();
}

class Ser2netTest : public testing::Test {
 protected:
  PtyPair& Device(Protocol protocol) {
    return protocol == Protocol::kRfc2217 ? rfc2217_device_ : raw_device_;
  }
  std::string Address(Protocol protocol) const {
    return server_.Address(protocol == Protocol::kRfc2217 ? 0 : 1);
  }

  PtyPair rfc2217_device_{{.raw = true}};
  PtyPair raw_device_{{.raw = true}};
  Ser2netServer server_{
      {{Protocol::kRfc2217, rfc2217_device_.path()}, {Protocol::kRawTcp, raw_device_.path()}}};
};

TEST_F(Ser2netTest, EveryByteValueArrivesExactlyThroughBothKinds) {
  const std::string bytes = AllByteValues();
  for (const Protocol protocol : {Protocol::kRfc2217, Protocol::kRawTcp}) {
    SCOPED_TRACE(NameOf(protocol));
    // Twice: a closed network port opens again.
    for (int round = 0; round < 2; ++round) {
      SerialChannel channel;
      ASSERT_TRUE(channel.OpenDevicePath(Address(protocol).c_str()))
          << channel.LastError().message();
      EXPECT_EQ(ApplyLineSettings(channel, 9600, WhenBaudRateRefused::kStop), std::error_code());
      size_t written = 0;
      EXPECT_TRUE(channel.Write(bytes.data(), bytes.size(), &written))
          << channel.LastError().message();
      EXPECT_EQ(written, bytes.size());
      EXPECT_EQ(Device(protocol).Read(bytes.size()), bytes);
      EXPECT_TRUE(channel.Close()) << channel.LastError().message();
    }
  }
}

// RFC 2217 carries the line settings to the server's port; a raw port keeps those of ser2net's
// configuration (9600n81), whatever rate the channel is given.
TEST_F(Ser2netTest, Rfc2217CarriesTheLineSettingsRawTcpDoesNot) {
  struct Case {
    Protocol protocol;
    uint32_t baud_rate;
    speed_t speed;
  };
  const Case cases[] = {{Protocol::kRfc2217, 2400, B2400},
                        {Protocol::kRfc2217, 1200, B1200},
                        {Protocol::kRawTcp, 2400, B9600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.protocol)) + " at " + std::to_string(c.baud_rate));
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(Address(c.protocol).c_str()))
        << channel.LastError().message();
    // Two stop bits first, so that the sequence has something to put back.
    EXPECT_TRUE(channel.SetStopBits(StopBits::kTwo));
    if (c.protocol == Protocol::kRfc2217) {
      EXPECT_NE(Device(c.protocol).Settings().c_cflag & CSTOPB, 0u);
    }
    EXPECT_EQ(ApplyLineSettings(channel, c.baud_rate, WhenBaudRateRefused::kStop),
              std::error_code());
    // A raw open waits for nothing: ser2net has set its device up once the byte has come.
    EXPECT_TRUE(channel.Write("x", 1));
    EXPECT_EQ(Device(c.protocol).Read(1), "x");
    const termios settings = Device(c.protocol).Settings();
    EXPECT_EQ(cfgetospeed(&settings), c.speed);
    EXPECT_EQ(cfgetispeed(&settings), c.speed);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_TRUE(channel.Close());
  }
}

// ser2net serves one client a port: the next is turned away until the first has gone.
TEST_F(Ser2netTest, ASecondClientIsTurnedAwayAsBusy) {
  for (const Protocol protocol : {Protocol::kRfc2217, Protocol::kRawTcp}) {
    SCOPED_TRACE(NameOf(protocol));
    SerialChannel first;
    ASSERT_TRUE(first.OpenDevicePath(Address(protocol).c_str())) << first.LastError().message();
    // ser2net serves the first client: what it writes arrives.
    ASSERT_TRUE(first.Write("1", 1));
    ASSERT_EQ(Device(protocol).Read(1), "1");

    // Over RFC 2217 the open shows the refusal; a raw port sends at once, and the refusal fails
    // the write or the close. Either way the byte never reaches the device.
    SerialChannel second;
    EXPECT_EQ(SendThrough(second, Address(protocol), "0"),
              std::make_error_code(std::errc::device_or_resource_busy));
    second.Close();

    EXPECT_TRUE(first.Close());
    ASSERT_TRUE(second.OpenDevicePath(Address(protocol).c_str())) << second.LastError().message();
    EXPECT_TRUE(second.Write("2", 1));
    EXPECT_EQ(Device(protocol).Read(1), "2");
    EXPECT_TRUE(second.Close());
  }
}

TEST_F(Ser2netTest, AServerKilledMidWriteIsTheConnectionClosed) {
  const Protocol protocol = Protocol::kRfc2217;
  SerialChannel channel;
  ASSERT_TRUE(channel.OpenDevicePath(Address(protocol).c_str())) << channel.LastError().message();
  ASSERT_EQ(ApplyLineSettings(channel, 9600, WhenBaudRateRefused::kStop), std::error_code());
  // The device drains what arrives until a good part has, then the server is killed.
  std::atomic<size_t> arrived = 0;
  std::thread drain([&] {
    while (arrived < 64 * 1024) {
      const std::string got = Device(protocol).Read(64 * 1024, seconds(30));
      if (got.empty()) return;
      arrived += got.size();
    }
    server_.Kill();
  });
  const std::string bytes(16 << 20, 'k');
  size_t written = 0;
  const bool ok = channel.Write(bytes.data(), bytes.size(), &written);
  drain.join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(channel.LastError(), NetworkError::kConnectionClosed) << channel.LastError().message();
  EXPECT_LT(written, bytes.size());
  EXPECT_GE(arrived, 64u * 1024);
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_FALSE(channel.Write("x", 1));
  EXPECT_TRUE(channel.Close());
}

TEST(NetworkPortTest, AddressesThatReachNoServerFailToOpen) {
  const std::string nobody = "127.0.0.1:" + std::to_string(test::FreeTcpPort());
  struct Case {
    std::string address;
    std::error_code expected;
  };
  const Case cases[] = {
      {"rfc2217://" + nobody, std::make_error_code(std::errc::connection_refused)},
      {"tcp://" + nobody, std::make_error_code(std::errc::connection_refused)},
      // The name is reserved never to exist (RFC 6761).
      {"rfc2217://no-such-host.invalid:7000", NetworkError::kHostNotFound},
      // Never a file of that name, however malformed.
      {"rfc2217://127.0.0.1", NetworkError::kMalformedAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    SerialChannel channel;
    EXPECT_FALSE(channel.OpenDevicePath(c.address.c_str()));
    EXPECT_EQ(channel.LastError(), c.expected) << channel.LastError().message();
    EXPECT_FALSE(channel.IsOpen());
  }
}

// A listener whose queue of connections is full takes no more: the next connection request goes
// unanswered.
TEST(NetworkPortTest, AHostThatDoesNotAnswerIsGivenUpOn) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  // A connection of the test's own fills the queue.
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Unanswered, the open gives up after its time for an answer; an interrupt ends it at once.
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "given up on");
    SerialChannel channel;
    std::thread interrupter([&] {
      if (!interrupted) return;
      std::this_thread::sleep_for(milliseconds(200));
      channel.Interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.OpenDevicePath(url.c_str()));
    const auto waited = std::chrono::steady_clock::now() - start;
    interrupter.join();
    if (interrupted) {
      EXPECT_EQ(channel.LastError(), std::errc::operation_canceled);
      EXPECT_LT(waited, seconds(2));
    } else {
      EXPECT_EQ(channel.LastError(), NetworkError::kNoAnswer) << channel.LastError().message();
      EXPECT_GE(waited, seconds(4));
    }
    EXPECT_FALSE(channel.IsOpen());
  }
  close(filler);
  close(listener);
}

using test::ComPortServer;
using test::Greeting;
using test::RaiseOnExit;

TEST(FakeServerTest, ServersThatTalkNonsenseOrHangUpFailTheOpen) {
  struct Case {
    const char* name;
    test::TcpServer::Serve serve;
    std::error_code expected;
    const char* scheme = "rfc2217";
  };
  const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
  const Case cases[] = {
      {"SE without SB", Greeting("\xff\xfd\x2c\xff\xf0"), NetworkError::kBrokenTelnet},
      {"an undefined command", Greeting("\xff\x11"), NetworkError::kBrokenTelnet},
      {"a subnegotiation without end", Greeting("\xff\xfa\x2c" + std::string(4096, 'x')),
       NetworkError::kBrokenTelnet},
      {"the COM port option refused", Greeting("\xff\xfd\x00\xff\xfe\x2c"s),
       NetworkError::kNotRfc2217},
      {"binary refused", Greeting("\xff\xfe\x00\xff\xfd\x2c"s), NetworkError::kNotRfc2217},
      {"a rate in three bytes",
       ComPortServer({.answer = [](uint8_t, const std::string&) { return "\x00\x25\x80"s; }}),
       NetworkError::kBrokenTelnet},
      {"hung up at once", [](int) {}, busy},
      // Waits out the time for an answer.
      {"not Telnet at all", Greeting("HTTP/1.1 400 Bad Request\r\n\r\n"), NetworkError::kNoReply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TcpServer server(c.serve);
    SerialChannel channel;
    EXPECT_FALSE(channel.OpenDevicePath(server.Address(c.scheme).c_str()));
    EXPECT_EQ(channel.LastError(), c.expected) << channel.LastError().message();
    EXPECT_FALSE(channel.IsOpen());
  }
}

// A raw port has nothing to ask at the open and sends at once: a server that says something and
// hangs up soon after the connection has turned it away, whether the write has finished by then,
// is still handing over more than the socket holds, or is done and the close waits. A hang-up
// without a word is the connection closed; a late refusal is in network_delivery_test.cpp.
TEST(FakeServerTest, ARawServerThatTurnsTheClientAwayFailsTheSendAsBusy) {
  const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
  const auto refusal_after = [](milliseconds pause) {
    return [pause](int fd) {
      std::this_thread::sleep_for(pause);
      SendAll(fd, "Port already in use\r\n");
    };
  };
  struct Case {
    const char* name;
    test::TcpServer::Serve serve;
    size_t bytes;
    std::error_code expected;
  };
  const Case cases[] = {
      {"at once, a short text", refusal_after(milliseconds(0)), 2, busy},
      {"after 25 ms, a short text", refusal_after(milliseconds(25)), 2, busy},
      {"at once, more than the socket holds", refusal_after(milliseconds(0)), 16 << 20, busy},
      {"after 25 ms, more than the socket holds", refusal_after(milliseconds(25)), 16 << 20, busy},
      {"without a word", [](int) {}, 2, NetworkError::kConnectionClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TcpServer server(c.serve);
    SerialChannel channel;
    const std::string bytes(c.bytes, 'b');
    size_t written = 0;
    EXPECT_EQ(SendThrough(channel, server.Address("tcp"), bytes, &written), c.expected);
    // The server read none of it: a write that the refusal ended counts nothing as taken.
    if (c.bytes > 2) {
      EXPECT_EQ(written, 0u);
    }
    channel.Close();
  }
}

// The line settings go out together, and none twice: the data size, the parity and the stop size
// in one round trip (the server reads them in one go), the stop size that is in force already not
// again for the stop bits. Every answer is still checked: one refused fails the sequence.
TEST(FakeServerTest, TheLineSettingsAreAskedOnceEachAndTogether) {
  for (const bool parity_refused : {false, true}) {
    SCOPED_TRACE(parity_refused ? "the parity refused" : "all taken");
    std::mutex mutex;
    std::string requests;  // each request's command, and '|' after each read that brought any
    test::TcpServer server(ComPortServer({.answer =
                                              [&](uint8_t command, const std::string& value) {
                                                const std::lock_guard lock(mutex);
                                                requests += static_cast<char>('0' + command);
                                                return parity_refused && command == 3 ? "\x03"s
                                                                                      : value;
                                              },
                                          .after_read =
                                              [&](size_t) {
                                                const std::lock_guard lock(mutex);
                                                if (!requests.empty() && requests.back() != '|')
                                                  requests += '|';
                                              }}));
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(server.Address("rfc2217").c_str()))
        << channel.LastError().message();
    const std::error_code applied = ApplyLineSettings(channel, 19200, WhenBaudRateRefused::kStop);
    EXPECT_TRUE(channel.Close()) << channel.LastError().message();
    const std::lock_guard lock(mutex);
    // The open's rate query, the rate, the framing; then the close's request.
    EXPECT_EQ(requests, "1|1|234|1|");
    EXPECT_EQ(applied,
              parity_refused ? std::error_code(NetworkError::kSettingRefused) : std::error_code());
  }
}

TEST(FakeServerTest, ARefusedSettingFailsAloneAndTheChannelStaysOpen) {
  // The server keeps its port at 9600 whatever the client asks.
  test::TcpServer server(ComPortServer({.answer = [](uint8_t command, const std::string& value) {
    return command == 1 ? "\0\0\x25\x80"s : value;
  }}));
  SerialChannel channel;
  ASSERT_TRUE(channel.OpenDevicePath(server.Address("rfc2217").c_str()))
      << channel.LastError().message();
  EXPECT_FALSE(channel.SetBaudRate(2400));
  EXPECT_EQ(channel.LastError(), NetworkError::kSettingRefused);
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_TRUE(channel.SetByteSize(DataBits::kEight)) << channel.LastError().message();
  EXPECT_TRUE(channel.Write("x", 1)) << channel.LastError().message();
  EXPECT_TRUE(channel.Close());
}

TEST(FakeServerTest, NonsenseDuringAWriteFailsTheWrite) {
  test::TcpServer server(ComPortServer({.trouble_after = 1000, .trouble = "\xff\x11"}));
  SerialChannel channel;
  ASSERT_TRUE(channel.OpenDevicePath(server.Address("rfc2217").c_str()))
      << channel.LastError().message();
  const std::string bytes(4 << 20, 'n');
  size_t written = 0;
  EXPECT_FALSE(channel.Write(bytes.data(), bytes.size(), &written));
  EXPECT_EQ(channel.LastError(), NetworkError::kBrokenTelnet) << channel.LastError().message();
  EXPECT_LT(written, bytes.size());
  // The connection is of no more use.
  EXPECT_FALSE(channel.Write("x", 1));
  EXPECT_EQ(channel.LastError(), NetworkError::kBrokenTelnet);
  EXPECT_TRUE(channel.Close());
}

// A server that stops reading: the write ends within its allowance, or at an interrupt, and the
// bytes not taken are dropped with the connection rather than sent later. The count is of what
// the server took up to the end, also what it took after the last piece went to the socket: the
// server takes 100,000 bytes, stops, takes one read more a moment later and stops again. The
// text is more than the socket holds, so the write is still handing bytes over then. The count
// is of data: over RFC 2217 every 0xFF goes twice on the wire, and counts once. The rate is high
// only to keep the allowance short; a raw port does not carry it.
TEST(FakeServerTest, AWriteToAServerThatStopsReadingIsCutWhenItTimesOutOrIsStopped) {
  struct Case {
    const char* scheme;
    char byte;
    bool interrupted;
  };
  for (const Case& c : {Case{"tcp", 't', false}, Case{"rfc2217", '\xff', false},
                        Case{"tcp", 't', true}, Case{"rfc2217", '\xff', true}}) {
    SCOPED_TRACE(std::string(c.scheme) + (c.interrupted ? ", interrupted" : ", timed out"));
    std::promise<size_t> server_saw;  // the data bytes that came, in all
    std::atomic<bool> ended = false;
    std::atomic<bool> stopped = false;  // the server has taken its last read before the end
    test::TcpServer server(
        [&](int fd) {
          auto hold = [&] {
            while (!ended) std::this_thread::sleep_for(milliseconds(10));
          };
          int reads_after_the_first_stop = -1;
          // Called after each read with the data bytes so far.
          auto after_read = [&](size_t data_bytes) {
            if (reads_after_the_first_stop == -1 && data_bytes >= 100'000) {
              reads_after_the_first_stop = 0;
              std::this_thread::sleep_for(milliseconds(200));
            } else if (reads_after_the_first_stop == 0) {
              reads_after_the_first_stop = 1;
              // Once the system has acknowledged what came for that read (it may delay an
              // acknowledgement by up to 200 ms), the server takes nothing more.
              std::this_thread::sleep_for(milliseconds(300));
              stopped = true;
              hold();
            }
          };
          size_t received = 0;
          if (c.byte == 't') {
            for (std::string bytes; !(bytes = ReadSome(fd)).empty();) {
              received += bytes.size();
              after_read(received);
            }
          } else {
            test::ServeComPort(fd, {.after_read = [&](size_t data_bytes) {
                                 received = data_bytes;
                                 after_read(data_bytes);
                               }});
          }
          server_saw.set_value(received);
        },
        4096);
    const RaiseOnExit release(ended);
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(server.Address(c.scheme).c_str()))
        << channel.LastError().message();
    ASSERT_TRUE(channel.SetBaudRate(200'000'000));
    std::thread interrupter([&] {
      if (!c.interrupted) return;
      test::Eventually([&] { return stopped || ended; });
      channel.Interrupt();
    });
    const std::string bytes(8 << 20, c.byte);
    size_t written = bytes.size();
    EXPECT_FALSE(channel.Write(bytes.data(), bytes.size(), &written));
    ended = true;
    interrupter.join();
    EXPECT_EQ(channel.LastError(),
              c.interrupted ? std::errc::operation_canceled : std::errc::timed_out)
        << channel.LastError().message();
    EXPECT_TRUE(stopped) << "the server had not stopped by the write's end";
    EXPECT_LT(written, bytes.size());
    std::future<size_t> saw = server_saw.get_future();
    ASSERT_EQ(saw.wait_for(seconds(60)), std::future_status::ready);
    const size_t received = saw.get();
    EXPECT_EQ(received, written);
    EXPECT_TRUE(channel.Close());
  }
}

}  // namespace
}  // namespace vantrel
