// vantrel translate, end to end: what it writes depends on whether standard output is a
// terminal, so the program runs as its own process with standard output on a pseudo-terminal
// or on a pipe.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/port_map.h"
#include "support/pty_pair.h"

namespace {

// Runs vantrel with the given arguments; standard output goes to terminal when there is one.
// Every port maps to nothing, and nothing else of the test's environment reaches it.
vantrel::test::ChildProcess::Outcome RunVantrel(const std::vector<std::string>& args,
                                                const vantrel::test::PtyPair* terminal,
                                                std::string* terminal_out) {
  std::vector<std::string> environment = vantrel::test::PortEnvironment({});
  environment.push_back("PATH=/usr/bin:/bin");
  std::vector<std::string> arguments = {VANTREL_PROGRAM};
  arguments.insert(arguments.end(), args.begin(), args.end());
  vantrel::test::ChildProcess vantrel({
      .args = arguments,
      .environment = environment,
      .clean_environment = true,
      .stdout_terminal = terminal != nullptr ? terminal->path() : "",
  });
  std::vector<vantrel::test::ChildProcess::Tap> taps;
  if (terminal != nullptr) taps.push_back({terminal->master(), terminal_out});
  return vantrel.Finish(std::move(taps));
}

TEST(TranslatePtyTest, HexDumpOnATerminalRawBytesOnAPipe) {
  vantrel::test::PtyPair terminal({.raw = true});
  std::string terminal_out;
  const vantrel::test::ChildProcess::Outcome dump =
      RunVantrel({"translate", "<CLS>Hi<13,10>"}, &terminal, &terminal_out);
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(terminal_out, "00000000  0c 48 69 0d 0a                                    |.Hi..|\n");

  const vantrel::test::ChildProcess::Outcome raw =
      RunVantrel({"translate", "<CLS>Hi<13,10>"}, nullptr, nullptr);
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(raw.out, "\x0cHi\r\n");
}

}  // namespace
