// vantrel send stopped by SIGINT or SIGTERM wherever it waits: for a device or a server that has
// stopped taking the bytes, for a server that does not answer the open or the close, in a long
// pause. The program runs as its own process; every wait it is stopped in would last seconds to
// hours, and the stop must end it at once, with the message and status of an interrupted send.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "network/telnet_codec.h"
#include "support/child_process.h"
#include "support/eventually.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/tcp_server.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using vantrel::test::ChildProcess;
using vantrel::test::Eventually;
namespace telnet = vantrel::telnet;

// How long the program is left in its wait before the signal comes.
constexpr auto kSettle = milliseconds(300);
// The program promises half a second; the rest is for a busy machine. Each wait below would
// last far longer without the stop: a write's bound of hours, an open's or a close's answer
// time of seconds, an eight-second pause.
constexpr auto kPromptly = seconds(3);

// Where the send goes, and how the test sees that the program has reached the wait that the
// signal is to end.
class Peer {
 public:
  virtual ~Peer() = default;
  // The value of --device.
  virtual std::string Device() const = 0;
  // Returns once the program waits, or false when it never came that far.
  virtual bool AwaitTheWait() = 0;
  // How many bytes reach a reader that reads everything once the program has ended, where the
  // test can tell.
  virtual std::optional<size_t> ReadAll() { return std::nullopt; }
};

// A pseudo-terminal that nobody reads. Once the first bytes are in, the program waits for the
// room that never comes, or in a pause that follows them.
class UnreadPty final : public Peer {
 public:
  std::string Device() const override { return pty_.path(); }
  bool AwaitTheWait() override {
    return Eventually([&] {
      int unread = 0;
      return ioctl(pty_.master(), FIONREAD, &unread) == 0 && unread > 0;
    });
  }
  std::optional<size_t> ReadAll() override { return pty_.Read(SIZE_MAX, milliseconds(200)).size(); }

 private:
  vantrel::test::PtyPair pty_{{.raw = true}};
};

// A server of the test's own that falls silent at a chosen point of the conversation. Until then
// it agrees to the COM port option and answers every request with the value asked for (9600 for
// the rate in force); a raw port has nothing to answer.
enum class FallsSilent {
  kAtOnce,             // it says nothing: the open waits for the Telnet negotiation
  kAtTheFirstRequest,  // the open waits for the answer to its first request
  // It reads nothing more, through a small receive buffer: the write stalls.
  kAtTheFirstData,
  // It reads on but answers nothing more: the close waits for the answer to its last request.
  kAfterTheData,
};
class SilentServer final : public Peer {
 public:
  SilentServer(const char* scheme, FallsSilent when) : scheme_(scheme), when_(when) {}
  ~SilentServer() override { released_ = true; }

  std::string Device() const override { return server_.Address(scheme_); }
  bool AwaitTheWait() override {
    return Eventually([&] { return silent_.load(); });
  }

 private:
  void Serve(int connection) {
    if (scheme_ == "tcp"s) {
      pollfd data{connection, POLLIN, 0};
      while (!released_ && poll(&data, 1, 10) == 0) {
      }
      silent_ = true;
    } else if (when_ == FallsSilent::kAtOnce) {
      silent_ = true;
    } else {
      Converse(connection);
    }
    if (when_ == FallsSilent::kAfterTheData) vantrel::test::ReadUntilClosed(connection);
    while (!released_) std::this_thread::sleep_for(milliseconds(10));
  }

  void Converse(int connection) {
    vantrel::test::SendAll(connection, "\xff\xfd\x00\xff\xfb\x00\xff\xfd\x2c"s);
    telnet::Decoder decoder;
    while (!silent_) {
      const std::string bytes = vantrel::test::ReadSome(connection);
      if (bytes.empty()) return;
      std::vector<telnet::Decoder::Event> events;
      decoder.Feed({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, events);
      const bool data_came = decoder.data_bytes() > 0;
      for (const telnet::Decoder::Event& event : events) {
        const auto* request = std::get_if<telnet::Decoder::Subnegotiation>(&event);
        if (request == nullptr || request->value.empty()) continue;
        if (when_ == FallsSilent::kAtTheFirstRequest || data_came) {
          silent_ = true;
          continue;
        }
        std::vector<uint8_t> value(request->value.begin() + 1, request->value.end());
        const auto command = static_cast<telnet::ComPortCommand>(request->value[0]);
        if (command == telnet::ComPortCommand::kSetBaudRate && value == telnet::BaudRateValue(0)) {
          value = telnet::BaudRateValue(9600);
        }
        std::string reply = "\xff\xfa\x2c"s + static_cast<char>(request->value[0] + 100);
        telnet::AppendData(reply, value);
        vantrel::test::SendAll(connection, reply + "\xff\xf0");
      }
      if (when_ == FallsSilent::kAtTheFirstData && data_came) silent_ = true;
    }
  }

  const char* scheme_;
  const FallsSilent when_;
  std::atomic<bool> silent_ = false;
  std::atomic<bool> released_ = false;
  vantrel::test::TcpServer server_{[this](int connection) { Serve(connection); }, 4096};
};

TEST(SendStopTest, AStopEndsTheSendWhereverItWaits) {
  // Far more than any device or server here takes before it stalls; at 9600 baud its write's
  // bound is over half an hour.
  const std::string big(8 << 20, 'z');
  const size_t all = big.size();
  struct Case {
    const char* name;
    std::function<std::unique_ptr<Peer>()> peer;
    // After send --device DEVICE; "-" reads piped from a pipe.
    std::vector<std::string> args;
    int signal_number;
    int status;
    // The M of "N of M bytes sent". A text read a block at a time from a pipe has an M that is
    // what was read of it by then: "N of at least M", with N <= M <= total.
    size_t total;
    size_t least_sent, most_sent;  // its N
    // Whether a pseudo-terminal's reader gets every byte of N at the end. A write that the stop
    // ends discards what the driver still holds of it, as a timed-out one does, and its reader
    // gets fewer; a stop between two writes leaves every byte of N to arrive.
    bool all_arrive = false;
  };
  const auto pty = [] { return std::make_unique<UnreadPty>(); };
  const auto server = [](const char* scheme, FallsSilent when) {
    return [scheme, when] { return std::make_unique<SilentServer>(scheme, when); };
  };
  const auto tcp_stalls = server("tcp", FallsSilent::kAtTheFirstData);
  const auto rfc2217_stalls = server("rfc2217", FallsSilent::kAtTheFirstData);
  const auto close_unanswered = server("rfc2217", FallsSilent::kAfterTheData);
  const auto negotiation_unanswered = server("rfc2217", FallsSilent::kAtOnce);
  const auto request_unanswered = server("rfc2217", FallsSilent::kAtTheFirstRequest);
  // A text from a pipe is read a block at a time, as the port takes it: more than a block and
  // less than a block and a pipe's buffer, so that the whole of it is written to the pipe.
  const std::string piped(300 << 10, 'z');
  const std::vector<std::string> raw_piped = {"--raw", "-"};
  const std::filesystem::path big_file =
      std::filesystem::temp_directory_path() / ("vantrel-stop-" + std::to_string(getpid()));
  std::ofstream(big_file, std::ios::binary) << big;
  const std::vector<std::string> raw = {"--raw", "-f", big_file.string()};
  const std::vector<std::string> hello = {"hello"};
  const Case cases[] = {
      {"pty whose reader stopped", pty, raw, SIGINT, 130, all, 1, all - 1},
      {"pty whose reader stopped", pty, raw, SIGTERM, 143, all, 1, all - 1},
      {"pty whose reader stopped, a pipe", pty, raw_piped, SIGINT, 130, piped.size(), 1,
       piped.size() - 1},
      {"tcp:// server that stops reading", tcp_stalls, raw, SIGINT, 130, all, 1, all - 1},
      {"rfc2217:// server that stops reading", rfc2217_stalls, raw, SIGTERM, 143, all, 1, all - 1},
      {"rfc2217:// close never answered", close_unanswered, hello, SIGINT, 130, 5, 5, 5},
      {"rfc2217:// open, negotiation never answered", negotiation_unanswered, hello, SIGINT, 130, 5,
       0, 0},
      {"rfc2217:// open, first request never answered", request_unanswered, hello, SIGTERM, 143, 5,
       0, 0},
      {"a long pause", pty, {"--delay-after", "CLS=8000", "<CLS>x"}, SIGINT, 130, 2, 1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(c.signal_number));
    const std::unique_ptr<Peer> peer = c.peer();
    std::vector<std::string> args = {VANTREL_PROGRAM, "send", "--device", peer->Device()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildProcess vantrel({.args = args,
                          .environment = vantrel::test::PortEnvironment({}),
                          .clean_environment = true,
                          .input = c.args.back() == "-" ? piped : ""});
    ASSERT_TRUE(peer->AwaitTheWait());
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(vantrel.Running()) << vantrel.ReadStderr();

    vantrel.Signal(c.signal_number);
    const auto signalled = Clock::now();
    const bool ended = Eventually([&] { return !vantrel.Running(); }, seconds(10));
    const auto took = Clock::now() - signalled;
    if (!ended) vantrel.Signal(SIGKILL);
    const ChildProcess::Outcome outcome = vantrel.Finish();
    EXPECT_TRUE(ended);
    EXPECT_LT(took, kPromptly);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    std::smatch sent;
    const bool from_pipe = c.args.back() == "-";
    const std::regex message(from_pipe ? "vantrel: interrupted: ([0-9]+) of at least ([0-9]+) "
                                         "bytes sent\n"
                                       : "vantrel: interrupted: ([0-9]+) of " +
                                             std::to_string(c.total) + " bytes sent\n");
    const bool said = std::regex_match(outcome.err, sent, message);
    EXPECT_TRUE(said) << outcome.err;
    if (!said) continue;
    const size_t count = std::stoul(sent[1]);
    if (from_pipe) {
      EXPECT_GE(std::stoul(sent[2]), count);
      EXPECT_LE(std::stoul(sent[2]), c.total);
    }
    EXPECT_GE(count, c.least_sent);
    EXPECT_LE(count, c.most_sent);
    if (const std::optional<size_t> arrived = peer->ReadAll()) {
      if (c.all_arrive) {
        EXPECT_EQ(*arrived, count);
      } else {
        EXPECT_LE(*arrived, count);
      }
    }
  }
  std::filesystem::remove(big_file);
}

}  // namespace
