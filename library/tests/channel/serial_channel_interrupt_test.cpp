// SerialChannel::Interrupt: it ends a write that a reader who does not read holds up, on a
// pseudo-terminal and on the network ports of a real ser2net, from another thread or from a
// signal handler; with no operation running it ends the next one, and only that one.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <thread>

#include "port_interrupt.h"
#include "serial_channel.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Protocol = test::Ser2netServer::Protocol;

// How long the reader leaves the write unread before the interrupt comes.
constexpr auto kStall = milliseconds(500);
const std::error_code kCancelled = std::make_error_code(std::errc::operation_canceled);

// Far more than a pseudo-terminal, ser2net and the sockets between hold: the write stalls. At
// kRate its deadline is over 20 seconds away, so that only the interrupt ends it soon. Every
// prefix differs from the others' ends, so a byte out of place shows.
constexpr uint32_t kRate = 921600;
std::string StalledText() {
  std::string text(1 << 20, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

// The channel that the signal handler interrupts.
SerialChannel* g_signalled_channel = nullptr;

void InterruptTheChannel(int) {
  g_signalled_channel->Interrupt();
}

// A port whose reader does not read until the test does: a pseudo-terminal, and two more that
// ser2net serves over the network. ser2net takes a moment to see that a client it served has
// gone, so a send there is tried again while it is busy: over RFC 2217 the open says so, over
// raw TCP the write or the close (the server read none of the bytes).
class StalledReaderTest : public testing::Test {
 protected:
  // Opens path, writes bytes and closes. Returns the failure that ended the last try, or empty.
  std::error_code SendWhenFree(const std::string& path, const std::string& bytes) {
    const auto give_up = Clock::now() + seconds(10);
    while (true) {
      SerialChannel channel;
      std::error_code error;
      if (!channel.OpenDevicePath(path.c_str()) || !channel.Write(bytes.data(), bytes.size()) ||
          !channel.Close()) {
        error = channel.LastError();
      }
      if (error != std::errc::device_or_resource_busy || Clock::now() > give_up) return error;
      std::this_thread::sleep_for(milliseconds(100));
    }
  }

  test::PtyPair pty_{{.raw = true}};
  test::PtyPair rfc2217_device_{{.raw = true}};
  test::PtyPair raw_device_{{.raw = true}};
  test::Ser2netServer server_{
      {{Protocol::kRfc2217, rfc2217_device_.path()}, {Protocol::kRawTcp, raw_device_.path()}}};
};

TEST_F(StalledReaderTest, InterruptEndsTheWriteAndNothingOfItArrivesLater) {
  enum class From { kAnotherThread, kASignalHandler };
  struct Case {
    const char* name;
    test::PtyPair& device;
    std::string path;
    From from;
  };
  const Case cases[] = {
      {"pseudo-terminal", pty_, pty_.path(), From::kAnotherThread},
      {"tcp://", raw_device_, server_.Address(1), From::kAnotherThread},
      {"rfc2217://", rfc2217_device_, server_.Address(0), From::kAnotherThread},
      {"pseudo-terminal, SIGALRM", pty_, pty_.path(), From::kASignalHandler},
  };
  const std::string text = StalledText();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialChannel channel;
    ASSERT_TRUE(channel.OpenDevicePath(c.path.c_str())) << channel.LastError().message();
    ASSERT_TRUE(channel.SetBaudRate(kRate)) << channel.LastError().message();

    const auto start = Clock::now();
    struct sigaction previous {};
    std::thread interrupter;
    if (c.from == From::kASignalHandler) {
      g_signalled_channel = &channel;
      struct sigaction action {};
      action.sa_handler = InterruptTheChannel;
      sigemptyset(&action.sa_mask);
      ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
      const itimerval once{{0, 0}, {0, 500'000}};  // kStall
      ASSERT_EQ(setitimer(ITIMER_REAL, &once, nullptr), 0);
    } else {
      interrupter = std::thread([&] {
        std::this_thread::sleep_for(kStall);
        channel.Interrupt();
      });
    }
    size_t written = 0;
    const bool ok = channel.Write(text.data(), text.size(), &written);
    const auto waited = Clock::now() - start;
    if (interrupter.joinable()) interrupter.join();
    if (c.from == From::kASignalHandler) sigaction(SIGALRM, &previous, nullptr);

    EXPECT_FALSE(ok);
    EXPECT_EQ(channel.LastError(), kCancelled) << channel.LastError().message();
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, text.size());
    EXPECT_GE(waited, kStall);
    EXPECT_LT(waited, kStall + seconds(5));

    // What the reader finds once it reads is a prefix of the text, no longer than what the
    // driver took, and the next write's bytes come right after it: nothing of the interrupted
    // write goes out later. (ser2net is busy until its device has taken what it holds.)
    EXPECT_TRUE(channel.Close()) << channel.LastError().message();
    std::string arrived = c.device.Read(text.size(), seconds(1));
    EXPECT_EQ(SendWhenFree(c.path, "END"), std::error_code());
    arrived += c.device.ReadThrough("END");
    ASSERT_TRUE(arrived.ends_with("END")) << arrived.size() << " bytes arrived";
    const std::string old = arrived.substr(0, arrived.size() - 3);
    EXPECT_LE(old.size(), written);
    EXPECT_TRUE(old == text.substr(0, old.size())) << "not the text's first bytes";
  }
}

TEST(InterruptTest, WithNoOperationRunningEndsTheNextOneAndOnlyThatOne) {
  test::PtyPair pty({.raw = true});
  using Operation = bool (*)(SerialChannel&, const std::string& path);
  struct Case {
    const char* name;
    bool open_before;
    Operation operation;
    bool open_after;      // after the interrupted operation
    const char* arrives;  // at the reader, from the operation done twice
  };
  const Case cases[] = {
      {"OpenDevicePath", false,
       [](SerialChannel& c, const std::string& path) { return c.OpenDevicePath(path.c_str()); },
       false, ""},
      {"SetBaudRate", true,
       [](SerialChannel& c, const std::string&) { return c.SetBaudRate(2400); }, true, ""},
      {"Write", true, [](SerialChannel& c, const std::string&) { return c.Write("w", 1); }, true,
       "w"},
      // The interrupted Close releases the port all the same; the next Close finds it closed.
      {"Close", true, [](SerialChannel& c, const std::string&) { return c.Close(); }, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialChannel channel;
    if (c.open_before) {
      ASSERT_TRUE(channel.OpenDevicePath(pty.path().c_str()));
    }
    channel.Interrupt();
    EXPECT_FALSE(c.operation(channel, pty.path()));
    EXPECT_EQ(channel.LastError(), kCancelled) << channel.LastError().message();
    EXPECT_EQ(channel.IsOpen(), c.open_after);
    EXPECT_TRUE(c.operation(channel, pty.path())) << channel.LastError().message();
    EXPECT_TRUE(channel.Close()) << channel.LastError().message();
    EXPECT_EQ(pty.Read(2, milliseconds(200)), c.arrives);
    // Nothing holds the port any more.
    SerialChannel next;
    EXPECT_TRUE(next.OpenDevicePath(pty.path().c_str())) << next.LastError().message();
    EXPECT_TRUE(next.Close());
  }
}

TEST(InterruptTest, ClosingAClosedChannelSucceedsAndLeavesTheInterruptToTheNextOperation) {
  test::PtyPair pty({.raw = true});
  SerialChannel channel;
  channel.Interrupt();
  EXPECT_TRUE(channel.Close()) << channel.LastError().message();
  EXPECT_FALSE(channel.OpenDevicePath(pty.path().c_str()));
  EXPECT_EQ(channel.LastError(), kCancelled) << channel.LastError().message();
}

// An interrupt asked for before the channel has made its wake (a signal that comes as the first
// open starts) still wakes the first wait that polls the wake, and is then taken once.
TEST(InterruptTest, OneAskedForBeforeTheWakeWasMadeWakesTheFirstWait) {
  PortInterrupt interrupt;
  interrupt.Request();
  ASSERT_FALSE(interrupt.MakeWake());
  pollfd wake{interrupt.wake(), POLLIN, 0};
  EXPECT_EQ(poll(&wake, 1, 0), 1);
  EXPECT_TRUE(interrupt.Take());
  EXPECT_EQ(poll(&wake, 1, 0), 0);
  EXPECT_FALSE(interrupt.Take());
}

}  // namespace
}  // namespace vantrel
