// The virtual display on the line as a module sees it: the sender's settings, a module set to
// another rate, and the pace at which the line carries the bytes. The senders are the
// command-line sender with port 1 mapped to the display, and the test itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "display_output.h"
#include "support/child_process.h"
#include "support/port_map.h"
#include "support/pty_pair.h"

namespace vantrel::display {
namespace {

using Clock = std::chrono::steady_clock;
using test::ChildProcess;

// The settings the sender put on the line, and garbage where the module is set to another rate.
TEST(DisplayLineTest, ShowsTheSendersSettingsAndARateMismatch) {
  struct Case {
    const char* sender_rate;
    std::optional<const char*> module_rate;
    bool text_shown;
    const char* status;
  };
  const Case cases[] = {
      {"9600", "2400", false, "line 9600 8N1, module at 2400: rate mismatch, 12 bytes garbled"},
      {"2400", "2400", true, "line 2400 8N1, module at 2400"},
      {"1200", std::nullopt, true, "line 1200 8N1, module takes any rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::vector<std::string> args{VANTREL_DISPLAY_PROGRAM, "--size", "20x2", "--no-pace"};
    if (c.module_rate) args.insert(args.end(), {"--rate", *c.module_rate});
    ChildProcess display({.args = args});
    const std::string device = support::ReadDevice(display);
    ASSERT_FALSE(device.empty());

    ChildProcess sender(
        {.args = {VANTREL_PROGRAM, "send", "-p", "1", "-b", c.sender_rate, "<CLS>Hello there"},
         .environment = test::PortEnvironment({{1, device}})});
    ASSERT_EQ(sender.Wait(), 0) << sender.ReadStderr();
    display.Signal(SIGUSR1);
    const std::vector<std::string> screen = support::ReadFrame(display);
    ASSERT_EQ(screen.size(), 2u);
    EXPECT_EQ(screen[0] == "Hello there         ", c.text_shown) << screen[0];
    EXPECT_EQ(display.ReadLine().value_or(""), c.status);
    EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
  }
}

// Opens the device at 1200 baud, 8N1, writes bytes in one go and closes it.
void SendAt1200(const std::string& device, const std::string& bytes) {
  const int fd = open(device.c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0) << device;
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  cfmakeraw(&settings);
  cfsetspeed(&settings, B1200);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Asks for the screen until it shows expected; returns how long that took from start, or
// nothing after 10 s.
std::optional<double> SecondsUntilShown(ChildProcess& display,
                                        const std::vector<std::string>& expected,
                                        Clock::time_point start) {
  while (Clock::now() < start + std::chrono::seconds(10)) {
    display.Signal(SIGUSR1);
    if (support::ReadFrame(display) == expected) {
      return std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// 240 bytes at 1200 baud take 2 s on the line (10 bits each). They are six screens of 20x2, each
// of its own letter, so the screen is all F only when the line has carried the last of them: a
// paced display shows it after 2 s, which a busy machine may make longer (the margin is 1.6 s to
// 4 s); without pacing at once (within 1 s).
TEST(DisplayLineTest, TakesTheBytesAtTheLinesPace) {
  struct Case {
    const char* name;
    bool paced;
    double shortest_seconds;
    double longest_seconds;
  };
  const Case cases[] = {
      {"paced", true, 1.6, 4.0},
      {"not paced", false, 0.0, 1.0},
  };
  std::string bytes;
  for (char letter = 'A'; letter <= 'F'; ++letter) bytes += std::string(40, letter);
  const std::vector<std::string> all_f(2, std::string(20, 'F'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args{VANTREL_DISPLAY_PROGRAM, "--size", "20x2"};
    if (!c.paced) args.push_back("--no-pace");
    ChildProcess display({.args = args});
    const std::string device = support::ReadDevice(display);
    ASSERT_FALSE(device.empty());
    const auto start = Clock::now();
    SendAt1200(device, bytes);
    const std::optional<double> seconds = SecondsUntilShown(display, all_f, start);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_GE(*seconds, c.shortest_seconds);
    EXPECT_LE(*seconds, c.longest_seconds);
    EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
  }
}

// The numbers before "/total B" in the sender's progress lines.
std::set<int> ProgressCounts(const std::string& progress, int total) {
  std::set<int> counts;
  const std::string end = "/" + std::to_string(total) + " B";
  for (size_t at = progress.find(end); at != std::string::npos; at = progress.find(end, at + 1)) {
    size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(progress[start - 1]))) --start;
    if (start < at) counts.insert(std::stoi(progress.substr(start, at - start)));
  }
  return counts;
}

// The command-line sender, with its progress line on a terminal, hands its chunks over as the
// line carries them, a chunk or two (a quarter of a second each) ahead: against a paced display
// its 240 bytes at 1200 baud take the line's 2 s less those chunks (the margin is 1.2 s to 4 s on
// a busy machine), its progress line moves, and the display ends up showing the last of them.
TEST(DisplayLineTest, ASendersProgressMovesWithTheLine) {
  constexpr int kCount = 240;
  std::string text;
  while (text.size() < kCount) text += "0123456789abcdefghij";
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--size", "20x2"}});
  const std::string device = support::ReadDevice(display);
  ASSERT_FALSE(device.empty());

  test::PtyPair terminal({.raw = true});
  const auto start = Clock::now();
  ChildProcess sender({.args = {VANTREL_PROGRAM, "send", "-p", "1", "-b", "1200", text},
                       .environment = test::PortEnvironment({{1, device}}),
                       .stderr_terminal = terminal.path()});
  ASSERT_EQ(sender.Wait(), 0);
  const std::chrono::duration<double> took = Clock::now() - start;
  EXPECT_GE(took.count(), 1.2);
  EXPECT_LE(took.count(), 4.0);
  const std::set<int> counts = ProgressCounts(terminal.ReadThrough("\n"), kCount);
  EXPECT_GE(counts.size(), 3u) << "the progress line moves";
  EXPECT_EQ(counts.empty() ? 0 : *counts.rbegin(), kCount);

  const std::vector<std::string> last_screen{text.substr(200, 20), text.substr(220, 20)};
  EXPECT_TRUE(SecondsUntilShown(display, last_screen, start).has_value());
  EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
}

// A sender that writes far more than the line carries, lifting every hold (tcflow TCOON), gets
// no further ahead than the pseudo-terminal holds (some 14 KB): the display reads the port at the
// line's pace, so its memory stays bounded. In one second at 9600 baud the line carries 960
// bytes; the bound leaves room for a larger terminal buffer on another kernel.
TEST(DisplayLineTest, ASenderThatLiftsTheHoldGetsNoFurtherAheadThanThePortHolds) {
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--size", "20x2"}});
  const std::string device = support::ReadDevice(display);
  ASSERT_FALSE(device.empty());
  const int fd = open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << device;
  termios settings{};
  ASSERT_EQ(tcgetattr(fd, &settings), 0);
  cfmakeraw(&settings);
  cfsetspeed(&settings, B9600);
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &settings), 0);
  const std::string chunk(4096, 'x');
  size_t taken = 0;
  const auto until = Clock::now() + std::chrono::seconds(1);
  while (Clock::now() < until && taken < 1'000'000) {
    tcflow(fd, TCOON);
    const ssize_t count = write(fd, chunk.data(), chunk.size());
    if (count > 0) taken += static_cast<size_t>(count);
    if (count <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(fd);
  EXPECT_LT(taken, 64u * 1024) << "bytes the display took in one second at 9600 baud";
  EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
}

// A send that leaves the line seconds of bytes to carry (the command-line sender writes 4800
// bytes, 5 s at 9600 baud, faster than the display can hold it back) does not make the next send
// fail: that one waits less than its own bound, and the screen ends up showing it.
TEST(DisplayLineTest, ASendAfterALongOneEndsWithinItsBound) {
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--size", "20x2"}});
  const std::string device = support::ReadDevice(display);
  ASSERT_FALSE(device.empty());
  const auto environment = test::PortEnvironment({{1, device}});
  ChildProcess long_send(
      {.args = {VANTREL_PROGRAM, "send", "-p", "1", "-b", "9600", "<CLS>" + std::string(4800, 'x')},
       .environment = environment});
  ASSERT_EQ(long_send.Wait(), 0) << long_send.ReadStderr();
  for (const char* text : {"<CLS>next", "<CLS>and the last"}) {
    ChildProcess next({.args = {VANTREL_PROGRAM, "send", "-p", "1", "-b", "9600", text},
                       .environment = environment});
    EXPECT_EQ(next.Wait(), 0) << text << ": " << next.ReadStderr();
  }
  const std::vector<std::string> last{"and the last        ", std::string(20, ' ')};
  EXPECT_TRUE(SecondsUntilShown(display, last, Clock::now()).has_value());
  EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
}

}  // namespace
}  // namespace vantrel::display
