// vantrel send to ports served over the network: the program runs as its own process and writes
// through a real ser2net to a pseudo-terminal, which the test reads while the program runs
// (ser2net flushes its port once the client has gone, and on a pseudo-terminal that drops what
// is still unread).
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "serial_channel.h"
#include "support/child_process.h"
#include "support/com_port_server.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "support/tcp_server.h"
#include "support/temporary_folder.h"

namespace {

using namespace std::string_literals;
using vantrel::test::ChildProcess;
using vantrel::test::PtyPair;
using vantrel::test::Ser2netServer;
using Protocol = Ser2netServer::Protocol;

struct Outcome {
  int status = -1;
  std::string err;
  std::string sent;    // what arrived at the device
  speed_t speed = B0;  // the device's rate when the first bytes arrived
};

// Runs vantrel with input on its standard input and every port mapped as ports says (or to
// nothing), reading device meanwhile; on_sent is asked after each read with what has arrived.
Outcome RunVantrel(std::vector<std::string> args, PtyPair* device,
                   const std::map<int, std::string>& ports = {}, const std::string& input = "",
                   std::function<void(const std::string& sent)> on_sent = nullptr) {
  args.insert(args.begin(), VANTREL_PROGRAM);
  ChildProcess vantrel({.args = args,
                        .environment = vantrel::test::PortEnvironment(ports),
                        .clean_environment = true,
                        .input = input});
  Outcome run;
  std::vector<ChildProcess::Tap> taps;
  if (device != nullptr) {
    taps.push_back({device->master(), &run.sent, [&] {
                      if (run.speed == B0) {
                        const termios settings = device->Settings();
                        run.speed = cfgetospeed(&settings);
                      }
                      if (on_sent) on_sent(run.sent);
                      return true;
                    }});
  }
  ChildProcess::Outcome finished = vantrel.Finish(std::move(taps));
  run.status = finished.status;
  run.err = std::move(finished.err);
  return run;
}

class SendNetworkTest : public testing::Test {
 protected:
  PtyPair rfc2217_device_{{.raw = true}};
  PtyPair raw_device_{{.raw = true}};
  Ser2netServer server_{
      {{Protocol::kRfc2217, rfc2217_device_.path()}, {Protocol::kRawTcp, raw_device_.path()}}};
};

// ser2net puts back the settings it found when its client has gone, so the rate can be read
// only while the connection lasts: each text is long enough for about a second on the line, which
// the sender waits out before it hangs up, and the test reads the rate at the first bytes.
TEST_F(SendNetworkTest, TextLandsByteExactAtTheChosenRate) {
  std::string all_bytes;
  for (int value = 0; value < 256; ++value) all_bytes.push_back(static_cast<char>(value));
  const auto filler = [](int rate) { return std::string(rate / 10, '.'); };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<int, std::string> ports;
    std::string input;
    PtyPair* device;
    std::string expected;
    speed_t speed;
  };
  const Case cases[] = {
      {"--device rfc2217://",
       {"send", "--device", server_.Address(0), "-b", "2400",
        "<CLS>Hello<255,255><13,10>" + filler(2400)},
       {},
       "",
       &rfc2217_device_,
       "\x0cHello\xff\xff\r\n" + filler(2400),
       B2400},
      {"COM3 mapped to rfc2217://",
       {"send", "-p", "3", "-b", "1200", "<\\net>" + filler(1200)},
       {{3, server_.Address(0)}},
       "",
       &rfc2217_device_,
       "NET" + filler(1200),
       B1200},
      {"a rate above the library's four over rfc2217://",
       {"send", "--device", server_.Address(0), "-b", "115200", "<\\fast>" + filler(115200)},
       {},
       "",
       &rfc2217_device_,
       "FAST" + filler(115200),
       B115200},
      // A raw port keeps ser2net's 9600 whatever the rate asked for.
      {"COM3 mapped to tcp://",
       {"send", "-p", "3", "-b", "4800", "--raw", "-"},
       {{3, server_.Address(1)}},
       all_bytes + all_bytes,
       &raw_device_,
       all_bytes + all_bytes,
       B9600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = RunVantrel(c.args, c.device, c.ports, c.input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.sent, c.expected);
    EXPECT_EQ(run.speed, c.speed);
  }
}

// Over RFC 2217 the open shows the refusal; a raw send has its bytes out before it comes.
// A raw port learns of the refusal at the write or at the final close, a followed send too: the
// run fails either way.
TEST_F(SendNetworkTest, ASecondClientIsBusy) {
  for (const size_t port : {0, 1}) {
    for (const bool follow : {false, true}) {
      SCOPED_TRACE(server_.Address(port) + (follow ? " --follow" : ""));
      vantrel::SerialChannel first;
      ASSERT_TRUE(first.OpenDevicePath(server_.Address(port).c_str()))
          << first.LastError().message();
      const Outcome run =
          follow ? RunVantrel({"send", "--device", server_.Address(port), "--follow", "-"}, nullptr,
                              {}, "x\n")
                 : RunVantrel({"send", "--device", server_.Address(port), "x"}, nullptr);
      EXPECT_EQ(run.status, 6) << run.err;
      EXPECT_EQ(
          run.err.rfind(
              "vantrel: " + server_.Address(port) + ": busy, the server serves another client", 0),
          0u)
          << run.err;
      EXPECT_TRUE(first.Close());
    }
  }
}

TEST_F(SendNetworkTest, AServerKilledMidWriteIsTheDeviceGone) {
  const vantrel::test::TemporaryFolder folder("vantrel-network");
  const std::string file = folder.Write("big.bin", std::string(16 << 20, 'k')).string();
  bool killed = false;
  const Outcome run = RunVantrel({"send", "--device", server_.Address(0), "--raw", "-f", file},
                                 &rfc2217_device_, {}, "", [&](const std::string& sent) {
                                   if (!killed && sent.size() >= 64 * 1024) {
                                     server_.Kill();
                                     killed = true;
                                   }
                                 });
  EXPECT_TRUE(killed);
  EXPECT_EQ(run.status, 10) << run.err;
  EXPECT_EQ(run.err.rfind("vantrel: " + server_.Address(0) +
                              ": device gone (connection closed by the server); ",
                          0),
            0u)
      << run.err;
}

// ser2net frozen or killed as the first byte reaches its port, during the pause after it: a
// frozen one takes bytes into its socket but answers nothing, and the send ends at its bound; a
// killed one has ended the connection.
TEST_F(SendNetworkTest, ASendEndsWellOnlyWhenTheServerHasTakenEveryByte) {
  const std::string text = "<CLS>" + std::string(1'000, 'w');
  const size_t size = 1'001;
  struct Case {
    const char* name;
    int signal;
    int status;
    std::string failure;  // the message, up to the count of bytes taken
    std::string after;    // the message after "N of M"
  };
  const Case cases[] = {
      {"frozen", SIGSTOP, 9, ": write timed out; the port took ", " bytes\n"},
      {"killed", SIGKILL, 10, ": device gone (connection closed by the server); ",
       " bytes were taken\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ser2netServer server({{Protocol::kRfc2217, rfc2217_device_.path()}});
    // What the frozen server let out once it went on is no byte of this case's.
    rfc2217_device_.Read(size, std::chrono::milliseconds(200));
    bool signalled = false;
    const Outcome run =
        RunVantrel({"send", "--device", server.Address(0), "--delay-after", "CLS=2000", "-"},
                   &rfc2217_device_, {}, text, [&](const std::string&) {
                     if (!signalled) {
                       kill(server.pid(), c.signal);
                       signalled = true;
                     }
                   });
    if (c.signal == SIGSTOP) kill(server.pid(), SIGCONT);
    EXPECT_TRUE(signalled);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string prefix = "vantrel: " + server.Address(0) + c.failure;
    ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
    const size_t taken = std::stoul(run.err.substr(prefix.size()));
    EXPECT_LE(taken, size);
    EXPECT_EQ(run.err.substr(prefix.size()),
              std::to_string(taken) + " of " + std::to_string(size) + c.after);
  }
}

// A server that answers a line setting with another value, or stops answering COM port
// requests, is refused: its framing would garble the text, and a server that never answers is
// likely a raw port.
TEST(SendNetworkFailureTest, ServersThatAnswerOtherwiseThanAskedAreRefused) {
  using vantrel::test::ComPortServer;
  struct Case {
    const char* name;
    std::function<std::optional<std::string>(uint8_t command, const std::string& value)> answer;
    std::string message;
  };
  const std::string refused =
      "cannot apply the line settings: the server refused the line setting\n";
  const std::string unanswered =
      "no answer from the server to the Telnet negotiation or a COM port request (a raw TCP "
      "port? then write tcp://)\n";
  int requests = 0;
  const Case cases[] = {
      {"7 data bits",
       [](uint8_t command, const std::string& value) { return command == 2 ? "\x07"s : value; },
       ": " + refused},
      {"even parity",
       [](uint8_t command, const std::string& value) { return command == 3 ? "\x03"s : value; },
       ": " + refused},
      {"2 stop bits",
       [](uint8_t command, const std::string& value) { return command == 4 ? "\x02"s : value; },
       ": " + refused},
      {"another rate",
       [](uint8_t command, const std::string& value) {
         return command == 1 ? "\0\0\x12\xc0"s : value;
       },
       ": " + refused},
      // Waits out the time for an answer, at the open and at the rate.
      {"silent from the start",
       [](uint8_t, const std::string&) -> std::optional<std::string> { return std::nullopt; },
       ": " + unanswered},
      {"silent after the open",
       [&](uint8_t, const std::string&) -> std::optional<std::string> {
         if (++requests > 1) return std::nullopt;
         return "\0\0\x25\x80"s;
       },
       ": cannot apply the line settings: " + unanswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vantrel::test::TcpServer server(ComPortServer({.answer = c.answer}));
    const std::string address = server.Address("rfc2217");
    const Outcome run = RunVantrel({"send", "--device", address, "x"}, nullptr);
    EXPECT_EQ(run.status, 13);
    EXPECT_EQ(run.err, "vantrel: " + address + c.message);
  }
}

TEST(SendNetworkFailureTest, ServersThatCannotServeHaveStatusesOfTheirOwn) {
  const std::string nobody = "rfc2217://127.0.0.1:" + std::to_string(vantrel::test::FreeTcpPort());
  vantrel::test::TcpServer nonsense([](int connection) {
    vantrel::test::SendAll(connection, "\xff\xfd\x2c\xff\x11");
    vantrel::test::ReadUntilClosed(connection);
  });
  struct Case {
    std::string address;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {nobody, 12, "vantrel: " + nobody + ": cannot connect: Connection refused\n"},
      {nonsense.Address("rfc2217"), 13,
       "vantrel: " + nonsense.Address("rfc2217") + ": the server broke the Telnet protocol\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Outcome run = RunVantrel({"send", "--device", c.address, "x"}, nullptr);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
