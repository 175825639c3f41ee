// vantrel send, end to end: the program runs as its own process against a pseudo-terminal that
// stands in for the port, and the test reads what arrives at the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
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
  std::string terminal_out;  // what arrived on standard output when that was a terminal
  std::string terminal_err;  // what arrived on standard error when that was a terminal
};

struct Options {
  std::vector<std::string> args{};
  std::string input{};
  Pty* port = nullptr;                // mapped to COM1
  const Pty* err_terminal = nullptr;  // standard error goes to this terminal instead of a pipe
  const Pty* out_terminal = nullptr;  // standard output goes to this terminal instead of a pipe
  // Called with what has arrived at the port so far; returns false to stop reading it.
  bool (*on_sent)(Pty& port, const std::string& sent) = nullptr;
};

// Runs vantrel with the given arguments; every port maps to the test's pty or to nothing, and
// nothing else of the test's environment reaches it.
Outcome RunVantrel(const Options& options) {
  std::map<int, std::string> ports;
  if (options.port != nullptr) ports[1] = options.port->path();
  std::vector<std::string> environment = vantrel::test::PortEnvironment(ports);
  environment.push_back("PATH=/usr/bin:/bin");
  std::vector<std::string> arguments = {VANTREL_PROGRAM};
  arguments.insert(arguments.end(), options.args.begin(), options.args.end());
  vantrel::test::ChildProcess vantrel({
      .args = arguments,
      .environment = environment,
      .clean_environment = true,
      .input = options.input,
      .stdout_terminal = options.out_terminal != nullptr ? options.out_terminal->path() : "",
      .stderr_terminal = options.err_terminal != nullptr ? options.err_terminal->path() : "",
  });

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
  if (options.out_terminal != nullptr) {
    taps.push_back({options.out_terminal->master(), &run.terminal_out});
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
  const Case cases[] = {
      {{"send", "<CLS>Hi<13,10>"}, "", "\x0cHi\r\n"},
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

TEST(TranslatePtyTest, HexDumpOnATerminalRawBytesOnAPipe) {
  Pty terminal;
  const Outcome dump =
      RunVantrel({.args = {"translate", "<CLS>Hi<13,10>"}, .out_terminal = &terminal});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.terminal_out,
            "00000000  0c 48 69 0d 0a                                    |.Hi..|\n");

  const Outcome raw = RunVantrel({.args = {"translate", "<CLS>Hi<13,10>"}});
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(raw.out, "\x0cHi\r\n");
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

}  // namespace
