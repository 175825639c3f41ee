// vantrel send, end to end: the program runs as its own process against a pseudo-terminal that
// stands in for the port, and the test reads what arrives at the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/load_margin.h"
#include "support/port_map.h"
#include "support/pty_pair.h"

namespace {

using namespace std::string_literals;

// A pseudo-terminal pair in raw mode. It keeps a slave descriptor of its own, without the lock,
// since a master whose slave nobody holds reports a hang-up before the program opens it.
struct Pty : vantrel::test::PtyPair {
  Pty() : PtyPair({.raw = true}) {}
};

struct Outcome {
  int status = -1;
  std::string out, err;
  std::string sent;          // what arrived at the port's master
  std::string terminal_err;  // what arrived on standard error when that was a terminal
};

struct Options {
  std::vector<std::string> args{};
  std::string input{};
  Pty* port = nullptr;                // mapped to COM1
  const Pty* err_terminal = nullptr;  // standard error goes to this terminal instead of a pipe
  // Called with what has arrived at the port so far; returns false to stop reading it.
  bool (*on_sent)(Pty& port, const std::string& sent) = nullptr;
};

// Starts vantrel with the given arguments; every port maps to the test's pty or to nothing, and
// nothing else of the test's environment reaches it.
std::unique_ptr<vantrel::test::ChildProcess> StartVantrel(const Options& options) {
  std::map<int, std::string> ports;
  if (options.port != nullptr) ports[1] = options.port->path();
  std::vector<std::string> environment = vantrel::test::PortEnvironment(ports);
  environment.push_back("PATH=/usr/bin:/bin");
  std::vector<std::string> arguments = {VANTREL_PROGRAM};
  arguments.insert(arguments.end(), options.args.begin(), options.args.end());
  return std::make_unique<vantrel::test::ChildProcess>(vantrel::test::ChildProcess::Options{
      .args = arguments,
      .environment = environment,
      .clean_environment = true,
      .input = options.input,
      .stderr_terminal = options.err_terminal != nullptr ? options.err_terminal->path() : "",
  });
}

// Reads what the program sends to the port until count bytes came (or none for 10 seconds),
// with the time each one arrived.
struct Arrival {
  char byte;
  std::chrono::steady_clock::time_point at;
};
std::vector<Arrival> ReadArrivals(const Pty& port, size_t count) {
  std::vector<Arrival> arrivals;
  while (arrivals.size() < count) {
    pollfd ready{port.master(), POLLIN, 0};
    if (poll(&ready, 1, 10000) != 1) break;
    char buffer[256];
    const ssize_t got = read(port.master(), buffer, sizeof buffer);
    if (got <= 0) break;
    const auto now = std::chrono::steady_clock::now();
    for (ssize_t i = 0; i < got; ++i) arrivals.push_back({buffer[i], now});
  }
  return arrivals;
}

// While it lives, the calling thread runs at a real-time priority where the system lets it (as
// root), so that a busy machine does not keep it from seeing a byte arrive: a late look at the
// byte before a pause would make that pause seem shorter than it was. Elsewhere it changes
// nothing.
class PromptReader {
 public:
  PromptReader() {
    sched_param prompt{};
    prompt.sched_priority = sched_get_priority_min(SCHED_FIFO);
    raised_ = pthread_getschedparam(pthread_self(), &policy_, &earlier_) == 0 &&
              pthread_setschedparam(pthread_self(), SCHED_FIFO, &prompt) == 0;
  }
  ~PromptReader() {
    if (raised_) pthread_setschedparam(pthread_self(), policy_, &earlier_);
  }
  PromptReader(const PromptReader&) = delete;
  PromptReader& operator=(const PromptReader&) = delete;

 private:
  bool raised_ = false;
  int policy_ = SCHED_OTHER;
  sched_param earlier_{};
};

// Runs vantrel to its end with the given arguments.
Outcome RunVantrel(const Options& options) {
  const std::unique_ptr<vantrel::test::ChildProcess> started = StartVantrel(options);
  vantrel::test::ChildProcess& vantrel = *started;

  // The ptys are read alongside the program's outputs, so that it never waits for room in them.
  Outcome run;
  std::vector<vantrel::test::ChildProcess::Tap> taps;
  if (Pty* port = options.port) {
    taps.push_back({port->master(), &run.sent, [&run, port, on_sent = options.on_sent] {
                      return on_sent == nullptr || on_sent(*port, run.sent);
                    }});
  }
  if (options.err_terminal != nullptr) {
    taps.push_back({options.err_terminal->master(), &run.terminal_err});
  }
  vantrel::test::ChildProcess::Outcome finished = vantrel.Finish(std::move(taps));
  run.status = finished.status;
  run.out = std::move(finished.out);
  run.err = std::move(finished.err);
  return run;
}

std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(SendPtyTest, BytesArriveExactly) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string expected;
  };
  const std::string graphic =
      "\x1b"
      "DG"s +
      std::string(4093, '\x55');
  // A text is read and translated a block of 256 KiB at a time: a code that straddles two
  // blocks, one whose bytes form a code with what follows them, and one longer than a block.
  const size_t block = 256 << 10;
  const std::string before_the_cut(block - 3, 'a');
  const std::string long_number(block + 1000, '6');
  unsigned long_number_value = 0;
  for (const char digit : long_number) {
    long_number_value = (long_number_value * 10 + static_cast<unsigned>(digit - '0')) & 0xFF;
  }
  const Case cases[] = {
      {{"send", "<CLS>Hi<13,10>"}, "", "\x0cHi\r\n"},
      {{"send", "-"},
       before_the_cut + "<QDA_LINE2>b<60>CLS>",
       before_the_cut + "\xfe\xc0"
                        "b\x0c"},
      {{"send", "-f", "-"},
       "x<" + long_number + ">y",
       "x" + std::string(1, static_cast<char>(long_number_value)) + "y"},
      {{"send", "-b", "1200", "-p", "1", "<QDA_LINE2>", "x<0>y"}, "", "\xfe\xc0 x\0y"s},
      {{"send", "--raw", "-"}, AllByteValues(), AllByteValues()},
      {{"send", "-f", "-"}, "<65>\n<>\n", "A\n<>\n"},
      // A 4 KiB graphic at 1200 baud, 34 s on a real line: no progress line on a pipe.
      {{"send", "-b", "1200", "--raw", "-"}, graphic, graphic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Pty port;
    const Outcome run = RunVantrel({.args = c.args, .input = c.input, .port = &port});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.sent, c.expected);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

// Rates above the library's four reach the device: the port's termios speed is the one asked for.
TEST(SendPtyTest, EveryOfferedRateReachesTheDevice) {
  struct Case {
    std::string rate;
    speed_t speed;
  };
  const Case cases[] = {
      {"1200", B1200}, {"19200", B19200}, {"115200", B115200}, {"921600", B921600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Pty port;
    const Outcome run = RunVantrel({.args = {"send", "-b", c.rate, "<\\fast>"}, .port = &port});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.sent, "FAST");
    const termios settings = port.Settings();
    EXPECT_EQ(cfgetospeed(&settings), c.speed);
    EXPECT_EQ(cfgetispeed(&settings), c.speed);
  }
}

TEST(SendPtyTest, DeviceNamedDirectly) {
  Pty port;
  const Outcome run =
      RunVantrel({.args = {"send", "--device", port.path(), "<\\ok>"}, .port = &port});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.sent, "OK");
}

TEST(SendPtyTest, ProgressLineOnlyWhenStandardErrorIsATerminal) {
  // Three seconds on the line: the chunks are paced to it, on a pty as on a port.
  const std::string graphic(2880, '\x55');
  Pty port, terminal;
  const Outcome run = RunVantrel({.args = {"send", "-b", "9600", "--raw", "-"},
                                  .input = graphic,
                                  .port = &port,
                                  .err_terminal = &terminal});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.sent, graphic);
  // The line is redrawn in place and ends complete.
  EXPECT_EQ(run.terminal_err.front(), '\r');
  EXPECT_NE(run.terminal_err.find("[####################]   2880/2880 B"), std::string::npos)
      << run.terminal_err;
  EXPECT_NE(run.terminal_err.find("      0/2880 B   960 B/s  0:03 left"), std::string::npos);
  EXPECT_EQ(run.terminal_err.back(), '\n');

  // A short write shows none, terminal or not.
  Pty port2, terminal2;
  const Outcome short_run = RunVantrel(
      {.args = {"send", "-b", "1200", "hello"}, .port = &port2, .err_terminal = &terminal2});
  EXPECT_EQ(short_run.status, 0);
  EXPECT_EQ(short_run.terminal_err, "");
}

TEST(SendPtyTest, PortHeldByAnotherProgramIsBusy) {
  Pty port;
  // Another sender holds the port: its own descriptor with the lock that every sender takes.
  const int holder = open(port.path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_NE(holder, -1);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const Outcome run = RunVantrel({.args = {"send", "-p", "1", "text"}, .port = &port});
  close(holder);
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(
      run.err.rfind("vantrel: COM1 (" + port.path() + "): busy, held by another program: ", 0), 0u)
      << run.err;
  EXPECT_NE(run.err.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << run.err;
  EXPECT_EQ(run.sent, "");
}

// A sender holds the port while the test keeps the device open too, as a virtual display does:
// the busy message names the sender, which has the lock, and not the display.
TEST(SendPtyTest, BusyNamesTheProgramWithTheLock) {
  // Long enough at 100 ms a byte (3 s) for a second sender to start on a busy machine, where a
  // sanitizer's build takes most of a second to start.
  constexpr const char* kHeld = "holding the port for a while";
  Pty port;
  const std::unique_ptr<vantrel::test::ChildProcess> holder =
      StartVantrel({.args = {"send", "--byte-delay", "100", "--raw", kHeld}, .port = &port});
  std::string sent;
  for (const Arrival& arrival : ReadArrivals(port, 1)) sent += arrival.byte;
  ASSERT_EQ(sent, "h");
  const Outcome run = RunVantrel({.args = {"send", "-p", "1", "text"}, .port = &port});
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.err, "vantrel: COM1 (" + port.path() +
                         "): busy, held by another program: vantrel (pid " +
                         std::to_string(holder->pid()) + ")\n");
  // The second run read the port alongside; the holder's bytes went on meanwhile.
  std::string rest;
  EXPECT_EQ(holder->Finish({{port.master(), &rest}}).status, 0);
  EXPECT_EQ(sent + run.sent + rest, kHeld);
}

TEST(SendPtyTest, DeviceGoneDuringTheWriteSaysHowMuchWasTaken) {
  Pty port;
  const std::string big(64 * 1024, 'x');
  // The far end hangs up as soon as the first bytes arrive.
  const Outcome run = RunVantrel({.args = {"send", "--raw", "-"},
                                  .input = big,
                                  .port = &port,
                                  .on_sent = [](Pty& p, const std::string&) {
                                    p.CloseMaster();
                                    return false;
                                  }});
  EXPECT_EQ(run.status, 10) << run.err;
  EXPECT_EQ(run.err.rfind("vantrel: COM1 (" + port.path() + "): device gone (", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" of 65536 bytes were taken\n"), std::string::npos) << run.err;
}

// Pauses for slow modules, seen in the times the bytes arrive at the other end of the port.
TEST(SendPtyTest, PausesFollowTheBytesTheyAreAskedFor) {
  using std::chrono::milliseconds;
  struct Case {
    std::vector<std::string> args;
    std::string expected;
    std::vector<size_t> paused_after;  // the bytes after which a pause of at least `pause` comes
    milliseconds pause;
  };
  const Case cases[] = {
      {{"send", "--byte-delay", "100", "--raw", "abcd"}, "abcd", {0, 1, 2}, milliseconds(100)},
      {{"send", "--delay-after", "CLS=250", "ab<CLS>cd<cls>ef"},
       "ab\x0c"
       "cd\x0c"
       "ef",
       {2, 5},
       milliseconds(250)},
      {{"send", "--delay-after", "qda_line2=250", "--delay-after", "CLS=250", "<CLS>a<QDA_LINE2>b"},
       "\x0c"
       "a\xfe\xc0"
       "b",
       {0, 3},
       milliseconds(250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Pty port;
    const auto started = std::chrono::steady_clock::now();  // before the first byte can go
    const std::unique_ptr<vantrel::test::ChildProcess> vantrel =
        StartVantrel({.args = c.args, .port = &port});
    const PromptReader prompt;  // after the start, which the program would inherit
    const std::vector<Arrival> arrivals = ReadArrivals(port, c.expected.size());
    const vantrel::test::ChildProcess::Outcome outcome = vantrel->Finish();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::string sent;
    for (const Arrival& arrival : arrivals) sent += arrival.byte;
    ASSERT_EQ(sent, c.expected);
    // The byte after the n-th pause cannot arrive before n pauses have passed since the start,
    // however late the reader wakes for any byte (a late wake-up for the byte before a pause
    // would make that pause look short, so the pauses are counted from the start). Where none
    // was asked for, the bytes follow each other at once (a busy machine may hold one back a
    // while, so only a whole pause's time counts as one, and on a very busy one more).
    milliseconds pauses_before{0};
    for (size_t i = 0; i + 1 < arrivals.size(); ++i) {
      const auto gap = arrivals[i + 1].at - arrivals[i].at;
      const bool paused = std::count(c.paused_after.begin(), c.paused_after.end(), i) == 1;
      if (paused) {
        pauses_before += c.pause;
        EXPECT_GE(arrivals[i + 1].at - started, pauses_before) << "after byte " << i;
      } else {
        EXPECT_LT(gap, std::max(c.pause, vantrel::test::LoadMargin(c.pause / 4)))
            << "after byte " << i;
      }
    }
  }
}

// The time left that the progress line shows holds the pauses still to come: 96 bytes at 9600
// baud take a tenth of a second on the line, and 96 pauses of 10 ms a second more.
TEST(SendPtyTest, ProgressLineCountsThePauses) {
  Pty port, terminal;
  const Outcome run = RunVantrel({.args = {"send", "--byte-delay", "10", "--raw", "-"},
                                  .input = std::string(96, 'p'),
                                  .port = &port,
                                  .err_terminal = &terminal});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.sent, std::string(96, 'p'));
  EXPECT_EQ(run.terminal_err.rfind("\r[....................]      0/96 B   960 B/s  0:01 left", 0),
            0u)
      << run.terminal_err;
  EXPECT_NE(run.terminal_err.find("[####################]     96/96 B"), std::string::npos);
}

// SIGINT or SIGTERM during a send: the program says how much went, on a line of its own after
// the progress line, releases the port and ends with the status a shell gives for the signal.
TEST(SendPtyTest, InterruptedSendSaysHowMuchWentAndReleasesThePort) {
  struct Case {
    int signal_number;
    int status;
    bool progress_line;
  };
  const Case cases[] = {{SIGINT, 130, true}, {SIGTERM, 143, false}};
  const std::string text(200, 'i');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    Pty port, terminal;
    const std::unique_ptr<vantrel::test::ChildProcess> vantrel =
        StartVantrel({.args = {"send", "--byte-delay", "20", "--raw", "-"},
                      .input = text,
                      .port = &port,
                      .err_terminal = c.progress_line ? &terminal : nullptr});
    std::string sent;
    // A busy machine may let two bytes come in one read: at least five went before the signal.
    for (const Arrival& arrival : ReadArrivals(port, 5)) sent += arrival.byte;
    ASSERT_GE(sent.size(), 5u);
    kill(vantrel->pid(), c.signal_number);
    std::string terminal_err;
    std::vector<vantrel::test::ChildProcess::Tap> taps = {{port.master(), &sent}};
    if (c.progress_line) taps.push_back({terminal.master(), &terminal_err});
    const vantrel::test::ChildProcess::Outcome outcome = vantrel->Finish(std::move(taps));
    EXPECT_EQ(outcome.status, c.status);
    const std::string message =
        "vantrel: interrupted: " + std::to_string(sent.size()) + " of 200 bytes sent\n";
    if (c.progress_line) {
      EXPECT_NE(terminal_err.find(" left\n" + message), std::string::npos) << terminal_err;
    } else {
      EXPECT_EQ(outcome.err, message);
    }
    EXPECT_LT(sent.size(), 200u);
    EXPECT_EQ(sent, std::string(sent.size(), 'i'));

    // The port is free for the next sender.
    const Outcome next = RunVantrel({.args = {"send", "--raw", "next"}, .port = &port});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.sent, "next");
  }
}

}  // namespace
