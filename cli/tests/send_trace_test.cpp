// vantrel send --trace: the trace of a send over a pseudo-terminal and through a real ser2net,
// read back whole. The trace shows every byte the port was given and every event, and changes
// nothing of what reaches the device or of what the program reports.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "support/temporary_folder.h"
#include "support/trace_reader.h"

namespace {

using vantrel::test::ChildProcess;
using vantrel::test::EventsStartingWith;
using vantrel::test::PtyPair;
using vantrel::test::ReadTrace;
using vantrel::test::ReadTraceFile;
using vantrel::test::Ser2netServer;
using Protocol = Ser2netServer::Protocol;

std::string AllBytes() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// The events every traced send has, in this order, with others (a network port's) between.
void ExpectEventsInOrder(const ReadTrace& trace, const std::vector<std::string>& expected) {
  size_t next = 0;
  for (const std::string& event : trace.events) {
    if (next < expected.size() && event.rfind(expected[next], 0) == 0) ++next;
  }
  EXPECT_EQ(next, expected.size())
      << "missing from the trace: " << (next < expected.size() ? expected[next] : "");
}

class SendTraceTest : public testing::Test {
 protected:
  vantrel::test::TemporaryFolder folder_{"vantrel-trace"};
  PtyPair pty_device_{{.raw = true}};
  PtyPair rfc2217_device_{{.raw = true}};
  PtyPair raw_device_{{.raw = true}};
  Ser2netServer server_{
      {{Protocol::kRfc2217, rfc2217_device_.path()}, {Protocol::kRawTcp, raw_device_.path()}}};
};

TEST_F(SendTraceTest, ShowsEveryByteAndEventOverAPtyRfc2217AndTcp) {
  const std::string all_bytes = AllBytes();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    PtyPair* device;
    std::string device_name;
    // Telnet events the trace must hold; none may appear where this is empty.
    std::vector<std::string> telnet;
  };
  const Case cases[] = {
      {"a pty", {"send", "--raw", "-"}, all_bytes, &pty_device_, pty_device_.path(), {}},
      {"--follow on a pty",
       {"send", "--follow", "--raw", "-"},
       "first line\nsecond line\n",
       &pty_device_,
       pty_device_.path(),
       {}},
      {"rfc2217://",
       {"send", "--raw", "-b", "2400", "-"},
       all_bytes,
       &rfc2217_device_,
       server_.Address(0),
       {"telnet sent IAC WILL COM-PORT-OPTION", "telnet received IAC DO COM-PORT-OPTION",
        "telnet sent SB COM-PORT-OPTION SET-BAUDRATE 2400",
        "telnet received SB COM-PORT-OPTION SET-BAUDRATE (server) 2400"}},
      {"tcp://", {"send", "--raw", "-"}, all_bytes, &raw_device_, server_.Address(1), {}},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace_path = (folder_.path() / ("t" + std::to_string(run++))).string();
    std::vector<std::string> args = {VANTREL_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--device", c.device_name, "--trace", trace_path});
    ChildProcess vantrel({.args = args, .input = c.input});
    std::string sent;
    const ChildProcess::Outcome outcome = vantrel.Finish({{c.device->master(), &sent}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(sent, c.input);

    const ReadTrace trace = ReadTraceFile(trace_path);
    EXPECT_EQ(trace.openings, 1);
    EXPECT_EQ(trace.malformed, std::vector<std::string>());
    EXPECT_EQ(trace.dumped, c.input);
    ExpectEventsInOrder(trace, {"open " + c.device_name, "opened: ok", "set baud rate ",
                                "set data bits 8", "write ", "write took ", "close", "closed: ok"});
    // However the sender cuts the bytes into writes, each is noted before and after, and the
    // port took every byte.
    const std::vector<std::string> writes = EventsStartingWith(trace, "write ");
    size_t taken = 0;
    for (size_t at = 0; at < writes.size(); at += 2) {
      size_t asked = 0;
      ASSERT_EQ(std::sscanf(writes[at].c_str(), "write %zu bytes", &asked), 1) << writes[at];
      ASSERT_LT(at + 1, writes.size());
      EXPECT_EQ(writes[at + 1].rfind("write took " + std::to_string(asked) + " of " +
                                         std::to_string(asked) + " bytes, sent in ",
                                     0),
                0u)
          << writes[at + 1];
      EXPECT_NE(writes[at + 1].find(" s: ok"), std::string::npos) << writes[at + 1];
      taken += asked;
    }
    EXPECT_EQ(taken, c.input.size());
    for (const std::string& event : c.telnet) {
      EXPECT_GE(EventsStartingWith(trace, event).size(), 1u) << event;
    }
    if (c.telnet.empty()) {
      EXPECT_EQ(EventsStartingWith(trace, "telnet ").size(), 0u);
    }
  }
}

// A refused open is in the trace with its errno and words, and the trace is appended to: the
// second run's entries follow the first's.
TEST_F(SendTraceTest, AFailedOpenIsTracedWithItsErrorAndRunsAppend) {
  const std::string trace_path = (folder_.path() / "t").string();
  const std::string missing = (folder_.path() / "no-such-device").string();
  for (int run = 0; run < 2; ++run) {
    ChildProcess vantrel(
        {.args = {VANTREL_PROGRAM, "send", "--device", missing, "--trace", trace_path, "x"}});
    const ChildProcess::Outcome outcome = vantrel.Finish({});
    EXPECT_EQ(outcome.status, 5) << outcome.err;
  }
  const ReadTrace trace = ReadTraceFile(trace_path);
  EXPECT_EQ(trace.openings, 2);
  EXPECT_EQ(trace.malformed, std::vector<std::string>());
  EXPECT_EQ(EventsStartingWith(trace, "opened: failed: No such file or directory (generic 2)"),
            std::vector<std::string>(2, "opened: failed: No such file or directory (generic 2)"));
  EXPECT_EQ(EventsStartingWith(trace, "write").size(), 0u);
}

// A stop signal during a send: the trace shows the interrupt where it landed (the write under
// way, with how many bytes the port took of it, or the close after a paused write) and the close.
TEST_F(SendTraceTest, AStopIsTracedAsAnInterrupt) {
  const std::string trace_path = (folder_.path() / "t").string();
  // Nobody reads this pty: once it is full, the write waits for room until the stop.
  PtyPair unread({.raw = true});
  const std::string text = folder_.Write("text", std::string(1 << 20, 'x')).string();
  ChildProcess vantrel({.args = {VANTREL_PROGRAM, "send", "--raw", "-b", "921600", "--device",
                                 unread.path(), "--trace", trace_path, "-f", text}});
  ASSERT_TRUE(vantrel::test::Eventually(
      [&] { return !EventsStartingWith(ReadTraceFile(trace_path), "write ").empty(); }));
  vantrel.Signal(SIGINT);
  EXPECT_EQ(vantrel.Wait(), 130) << vantrel.ReadStderr();

  const ReadTrace trace = ReadTraceFile(trace_path);
  EXPECT_EQ(trace.malformed, std::vector<std::string>());
  size_t interrupts = 0;
  for (const std::string& event : trace.events) {
    if (event.find("interrupt") != std::string::npos) ++interrupts;
  }
  EXPECT_EQ(interrupts, 1u);
  EXPECT_EQ(EventsStartingWith(trace, "closed: ").size(), 1u);
  // Every byte the port was given is in the trace, even of the write the stop cut short.
  EXPECT_EQ(trace.dumped, std::string(trace.dumped.size(), 'x'));
}

}  // namespace
