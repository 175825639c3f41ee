// A program run as a child process, for tests that run a program end to end (Linux).
//
//   vantrel::test::ChildProcess run({.args = {VANTREL_PROGRAM, "send", "-"},
//                                    .environment = PortEnvironment({{1, port.path()}}),
//                                    .clean_environment = true,
//                                    .input = "text"});
//   const ChildProcess::Outcome outcome = run.Finish({{port.master(), &sent}});
//   EXPECT_EQ(outcome.status, 0);
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace vantrel::test {

// The program's standard input, output and error are pipes of the test's, or a terminal that
// the test names; it inherits no other descriptor. A program still running when the object goes
// is killed (SIGKILL) and waited for.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> args;  // the program's path, then its arguments
    // NAME=value settings, added to this process's environment (replacing a variable of the
    // same name), or with clean_environment the program's whole environment.
    std::vector<std::string> environment = {};
    bool clean_environment = false;
    std::string input = {};  // written to standard input, which is then closed
    // A terminal's path to give the program as standard output or error instead of a pipe.
    std::string stdout_terminal = {};
    std::string stderr_terminal = {};
  };

  // Starts the program and hands it its input. Throws std::system_error when no process can be
  // started; a program that cannot be run ends with status 127.
  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of standard output without its newline; "" at the end.
  std::string ReadLine();
  // The rest of standard output, or standard error, up to its end.
  std::string ReadStdout();
  std::string ReadStderr();

  // Another descriptor read while the program runs, such as the master of a pseudo-terminal the
  // program writes to: reading it keeps the program from waiting for room there.
  struct Tap {
    int fd;
    std::string* into;
    // Asked after each read; false stops the reading of fd (which the callee may have closed).
    std::function<bool()> keep_reading = nullptr;
  };
  struct Outcome {
    int status = -1;  // the exit status, or -1 when a signal ended the program
    std::string out;
    std::string err;
  };
  // Reads standard output and error to their ends with the taps alongside, waits for the program
  // to end, and then reads what is still on its way to the taps (until none comes for 200 ms).
  Outcome Finish(std::vector<Tap> taps = {});

  // Waits for the program to end: its exit status, or -1 when a signal ended it.
  int Wait();

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;  // -1 when standard output is a terminal, or once read to its end
  int stderr_ = -1;
  std::string stdout_buffer_;  // read by ReadLine but not yet returned
  bool waited_ = false;
  int status_ = -1;
};

// Waits for the child process pid to end: its exit status, or -1 when a signal ended it.
int AwaitExit(pid_t pid);

}  // namespace vantrel::test
