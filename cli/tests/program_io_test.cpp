// vantrel's own input and output when they fail: an input that cannot be read, standard output
// that cannot be written, a text too big for the memory the program may have. Each case runs
// the program from a shell, which makes the conditions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/port_map.h"

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// Runs script in sh with "$V" standing for the program; no port reaches a real device.
Outcome RunScript(const std::string& script) {
  std::vector<std::string> environment = vantrel::test::PortEnvironment({});
  environment.push_back("PATH=/usr/bin:/bin");
  environment.push_back("LC_ALL=C");
  environment.push_back(std::string("V=") + VANTREL_PROGRAM);
  vantrel::test::ChildProcess shell({
      .args = {"/bin/sh", "-c", script},
      .environment = environment,
      .clean_environment = true,
  });
  vantrel::test::ChildProcess::Outcome outcome = shell.Finish();
  return {outcome.status, std::move(outcome.out), std::move(outcome.err)};
}

TEST(ProgramInputOutputTest, FailuresEndInAMessageAndStatusOne) {
  struct Case {
    std::string script;
    std::string err;
  };
  const std::string full = "vantrel: standard output: cannot write: No space left on device\n";
  const Case cases[] = {
      {"\"$V\" translate - <&-", "vantrel: standard input: cannot read: Bad file descriptor\n"},
      {"\"$V\" send --raw - < /", "vantrel: standard input: cannot read: Is a directory\n"},
      {"\"$V\" translate '<CLS>x' > /dev/full", full},
      {"\"$V\" translate -o hex '<CLS>x' > /dev/full", full},
      {"\"$V\" names > /dev/full", full},
      {"\"$V\" --help > /dev/full", full},
      {"\"$V\" version > /dev/full", full},
      {"\"$V\" -V > /dev/full", full},
  };
  for (const Case& c : cases) {
    const Outcome run = RunScript(c.script);
    EXPECT_EQ(run.status, 1) << c.script;
    EXPECT_EQ(run.err, c.err) << c.script;
  }
}

// An item of a million letters is named in short, and looking for the names it may have meant
// costs no more than for a short one: far less than the processor time allowed here, which a
// search that grows with the item's length would overrun many times.
TEST(ProgramInputOutputTest, AHugeItemIsWarnedAboutInShortAndCheaply) {
  const Outcome run = RunScript(
      "ulimit -t 20 && { printf '<'; head -c 1000000 /dev/zero | tr '\\0' a; printf '>'; } | "
      "\"$V\" translate -o raw - > /dev/null");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "vantrel: unknown code name " + std::string(40, 'a') + "... (1000000 bytes) at 1:2\n");
}

TEST(ProgramInputOutputTest, ATextTooBigForMemoryIsReported) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit under an address-space limit";
#else
  // About 100 MB of address space, and more input than fits in it.
  const Outcome run = RunScript(
      "ulimit -v 100000 && head -c 200000000 /dev/zero | \"$V\" translate -o raw - > /dev/null");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vantrel: standard input: cannot read: Cannot allocate memory\n");
#endif
}

}  // namespace
