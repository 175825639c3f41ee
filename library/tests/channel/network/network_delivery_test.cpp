// When the network port's writes and close succeed: only once the server has taken every byte,
// within bounds counted from the start of what is on its way. Against a real ser2net with a
// slow reader behind it or frozen, and servers of the test's own that refuse late, answer late
// or not at all, or stop reading.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "line_settings.h"
#include "network/backlog.h"
#include "network/network_address.h"
#include "network/telnet_codec.h"
#include "serial_channel.h"
#include "serial_port.h"
#include "support/com_port_server.h"
#include "support/load_margin.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "support/tcp_server.h"

namespace vantrel {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;
using test::ComPortScript;
using test::ComPortServer;
using test::PtyPair;
using test::RaiseOnExit;
using test::Ser2netServer;
using test::ServeComPort;
using Protocol = Ser2netServer::Protocol;

TEST(BacklogTest, BoundsRunFromTheStartOfWhatIsOnItsWay) {
  const Clock::time_point start{};
  struct Piece {
    size_t count;
    milliseconds at;  // after start
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    size_t bound_bytes;  // the backlog the last piece's bounds cover, from bound_from
    milliseconds bound_from;
  };
  const Case cases[] = {
      {"one write", {{960, milliseconds(0)}}, 960, milliseconds(0)},
      // Pieces that follow each other sooner than the backlog leaves: one bound for all.
      {"pieces back to back",
       {{96, milliseconds(0)}, {192, milliseconds(10)}, {9600, milliseconds(30)}, {1, seconds(5)}},
       9889,
       milliseconds(0)},
      // A piece before the backlog had time to leave at half the rate joins it, even after its
      // time at the full rate.
      {"after a short pause",
       {{960, milliseconds(0)}, {96, milliseconds(1500)}},
       1056,
       milliseconds(0)},
      // A piece after the backlog had time to leave at half the rate starts a new one.
      {"after a pause", {{960, milliseconds(0)}, {96, seconds(3)}}, 96, seconds(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Backlog backlog;
    for (const Piece& piece : c.pieces) backlog.Add(piece.count, 9600, start + piece.at);
    EXPECT_EQ(backlog.Deadline(), start + c.bound_from + WriteTimeLimit(c.bound_bytes, 9600));
    EXPECT_EQ(backlog.Sent(), start + c.bound_from + WireTime(c.bound_bytes, 9600));
  }
}

// ser2net over RFC 2217 serving a pseudo-terminal that the test reads.
class Ser2netDeliveryTest : public testing::Test {
 protected:
  PtyPair device_{{.raw = true}};
  Ser2netServer server_{{{Protocol::kRfc2217, device_.path()}}};
};

// ser2net takes some kilobytes into buffers of its own at once; a write ends when it has taken
// the last byte, and the close waits until a port at the rate has sent them, so that ser2net's
// flush at the hang-up drops nothing. The reader takes up to 20,000 bytes a second, more than
// the 5,760 of the rate also on a busy machine.
TEST_F(Ser2netDeliveryTest, AWriteEndsOnceTheServerHasTakenEveryByteAndNoneIsLostAtTheClose) {
  SerialChannel channel;
  ASSERT_TRUE(channel.OpenDevicePath(server_.Address(0).c_str())) << channel.LastError().message();
  ASSERT_TRUE(channel.SetBaudRate(57600)) << channel.LastError().message();
  const std::string bytes(40'000, 's');
  std::atomic<size_t> arrived = 0;
  std::atomic<bool> done = false;
  std::thread reader([&] {
    while (!done) {
      arrived += device_.Read(1000, milliseconds(50)).size();
      std::this_thread::sleep_for(milliseconds(50));
    }
  });
  size_t written = 0;
  EXPECT_TRUE(channel.Write(bytes.data(), bytes.size(), &written)) << channel.LastError().message();
  const size_t arrived_at_write_end = arrived;
  EXPECT_TRUE(channel.Close()) << channel.LastError().message();
  const size_t arrived_at_close = arrived;
  done = true;
  reader.join();
  EXPECT_EQ(written, bytes.size());
  // ser2net's own buffers hold some kilobytes, not the whole text.
  EXPECT_GE(arrived_at_write_end, bytes.size() / 4);
  EXPECT_EQ(arrived_at_close + device_.Read(bytes.size(), milliseconds(500)).size(), bytes.size());
}

// A frozen server acknowledges what its socket takes but answers nothing: the write is not taken.
TEST_F(Ser2netDeliveryTest, AFrozenServerFailsTheWriteAtItsBound) {
  SerialChannel channel;
  ASSERT_TRUE(channel.OpenDevicePath(server_.Address(0).c_str())) << channel.LastError().message();
  ASSERT_TRUE(channel.SetBaudRate(57600)) << channel.LastError().message();
  ASSERT_EQ(kill(server_.pid(), SIGSTOP), 0);
  const std::string bytes(3000, 'f');
  size_t written = 0;
  const auto start = Clock::now();
  EXPECT_FALSE(channel.Write(bytes.data(), bytes.size(), &written));
  const auto took = Clock::now() - start;
  kill(server_.pid(), SIGCONT);
  EXPECT_EQ(channel.LastError(), std::errc::timed_out) << channel.LastError().message();
  EXPECT_LE(written, bytes.size());
  EXPECT_GE(took, WriteTimeLimit(bytes.size(), 57600) - milliseconds(50));
  EXPECT_LT(took, WriteAllowance(bytes.size(), 57600) + test::LoadMargin(milliseconds(500)));
  EXPECT_TRUE(channel.Close());
}

// A server that turns the client away late, and one that hangs up on its own once it has
// answered: the bytes were not served, and the close says so.
TEST(FakeServerTest, AServerThatEndsTheConnectionBeforeTheCloseFailsIt) {
  struct Case {
    const char* name;
    const char* scheme;
    test::TcpServer::Serve serve;
  };
  const Case cases[] = {
      {"a raw refusal after 400 ms", "tcp",
       [](int fd) {
         std::this_thread::sleep_for(milliseconds(400));
         test::SendAll(fd, "Port already in use\r\n");
       }},
      {"a raw server gone once it has read the text", "tcp",
       [](int fd) {
         for (size_t received = 0; received < 216;) {
           const std::string some = test::ReadSome(fd);
           if (some.empty()) break;
           received += some.size();
         }
       }},
      // Its system acknowledged the text, but the server never read it: it drops it with a
      // reset a moment after the client ends the connection.
      {"a raw server that drops what it has not read at the close", "tcp",
       [](int fd) {
         pollfd client_ended{fd, POLLRDHUP, 0};
         poll(&client_ended, 1, 60'000);
         std::this_thread::sleep_for(milliseconds(100));
       }},
      {"an RFC 2217 server gone after the write", "rfc2217",
       [](int fd) {
         ServeComPort(fd, {.after_read = [fd](size_t data_bytes) {
                        if (data_bytes >= 216) shutdown(fd, SHUT_RDWR);
                      }});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TcpServer server(c.serve);
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(server.Address(c.scheme).c_str()))
        << channel.LastError().message();
    ASSERT_TRUE(channel.SetBaudRate(9600));
    const std::string bytes(216, 'r');
    size_t written = 0;
    // The end comes during the write or during the close, as the machine's pace has it.
    if (channel.Write(bytes.data(), bytes.size(), &written)) {
      EXPECT_FALSE(channel.Close());
    } else {
      EXPECT_LE(written, bytes.size());
      channel.Close();
    }
    EXPECT_EQ(channel.LastError(), NetworkError::kConnectionClosed)
        << channel.LastError().message();
  }
}

// The close asks once more after the last byte and waits for the answer, which a server that
// falls silent never gives.
TEST(FakeServerTest, TheCloseAwaitsTheAnswerToARequestAfterTheLastByte) {
  const std::string bytes(1000, 'c');
  struct Case {
    const char* name;
    std::optional<milliseconds> answer_delay;  // nothing: no answer once the text is in
  };
  const Case cases[] = {{"answered late", milliseconds(700)}, {"not answered", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The open's rate query, the rate, the write's own request, then the close's.
    std::atomic<size_t> data_seen = 0;
    std::atomic<int> requests = 0;
    std::atomic<size_t> data_before_the_last = 0;
    ComPortScript script{
        .answer = [&](uint8_t, const std::string& value) -> std::optional<std::string> {
          if (++requests < 4) return value;
          data_before_the_last = data_seen.load();
          if (!c.answer_delay) return std::nullopt;
          std::this_thread::sleep_for(*c.answer_delay);
          return value;
        },
        .after_read = [&](size_t data_bytes) { data_seen = data_bytes; }};
    test::TcpServer server(ComPortServer(script));
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(server.Address("rfc2217").c_str()))
        << channel.LastError().message();
    ASSERT_TRUE(channel.SetBaudRate(9600));
    ASSERT_TRUE(channel.Write(bytes.data(), bytes.size())) << channel.LastError().message();
    const auto start = Clock::now();
    const bool closed = channel.Close();
    const auto took = Clock::now() - start;
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(data_before_the_last, bytes.size());
    if (c.answer_delay) {
      EXPECT_TRUE(closed) << channel.LastError().message();
      EXPECT_GE(took, *c.answer_delay);
    } else {
      EXPECT_FALSE(closed);
      EXPECT_EQ(channel.LastError(), std::errc::timed_out) << channel.LastError().message();
    }
    EXPECT_FALSE(channel.IsOpen());
  }
}

// A pseudo-terminal here takes no parity, so a server of the test's own keeps the framing: it
// starts at 7 data bits, even parity and two stop bits, and the sequence puts back 8N1.
TEST(FakeServerTest, TheLineSettingsPutBackEveryPartOfTheFraming) {
  std::atomic<char> data_size = 7;
  std::atomic<char> parity = telnet::kParityEven;
  std::atomic<char> stop_size = telnet::kStopSizeTwo;
  {
    test::TcpServer server(ComPortServer({.answer = [&](uint8_t command, const std::string& value) {
      std::atomic<char>* setting = command == 2   ? &data_size
                                   : command == 3 ? &parity
                                   : command == 4 ? &stop_size
                                                  : nullptr;
      if (setting != nullptr && value.size() == 1 && value[0] != 0) *setting = value[0];
      return value;
    }}));
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(server.Address("rfc2217").c_str()))
        << channel.LastError().message();
    EXPECT_EQ(ApplyLineSettings(channel, 9600, WhenBaudRateRefused::kStop), std::error_code());
    EXPECT_TRUE(channel.Close()) << channel.LastError().message();
  }
  EXPECT_EQ(data_size, 8);
  EXPECT_EQ(parity, static_cast<char>(telnet::kParityNone));
  EXPECT_EQ(stop_size, static_cast<char>(telnet::kStopSizeOne));
}

// A server that reports a rate of 1: the writes are bounded by the rate asked for, which the
// server refuses, or without one by the rate for a port that cannot tell (300), never by the
// server's. The server answers nothing after the rate.
TEST(FakeServerTest, TheBoundIsTheRateAskedForNotTheServers) {
  struct Case {
    const char* name;
    uint32_t asked;  // 0: none
    size_t count;    // about a second on the wire at the bound's rate
    uint32_t bound;
  };
  const Case cases[] = {{"a rate asked for and refused", 9600, 1000, 9600},
                        {"no rate asked for", 0, 30, kFallbackBaudRate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The open's query, then the rate asked for.
    const int answered = c.asked == 0 ? 1 : 2;
    std::atomic<int> requests = 0;
    test::TcpServer server(ComPortServer(
        {.answer = [&](uint8_t command, const std::string& value) -> std::optional<std::string> {
          if (++requests > answered) return std::nullopt;
          return command == 1 ? "\0\0\0\x01"s : value;
        }}));
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(server.Address("rfc2217").c_str()))
        << channel.LastError().message();
    if (c.asked != 0) {
      EXPECT_FALSE(channel.SetBaudRate(c.asked));
      EXPECT_EQ(channel.LastError(), NetworkError::kSettingRefused);
    }
    // Should the bound be that of 1 baud, the interrupt ends the write instead.
    std::atomic<bool> ended = false;
    std::thread watchdog([&] {
      for (int i = 0; i < 300 && !ended; ++i) std::this_thread::sleep_for(milliseconds(50));
      if (!ended) channel.Interrupt();
    });
    const std::string bytes(c.count, 'b');
    const auto start = Clock::now();
    EXPECT_FALSE(channel.Write(bytes.data(), bytes.size()));
    const auto took = Clock::now() - start;
    ended = true;
    watchdog.join();
    EXPECT_EQ(channel.LastError(), std::errc::timed_out) << channel.LastError().message();
    EXPECT_GE(took, WriteTimeLimit(bytes.size(), c.bound) - milliseconds(50));
    EXPECT_LT(took, WriteAllowance(bytes.size(), c.bound) + test::LoadMargin(milliseconds(500)));
    EXPECT_TRUE(channel.Close());
  }
}

}  // namespace
}  // namespace vantrel
