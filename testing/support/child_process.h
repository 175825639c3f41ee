// A program run as a child process, for tests that run a program end to end (Linux).
//
//   vantrel::test::ChildProcess run({.args = {VANTREL_PROGRAM, "send", "-"},
//                                    .environment = PortEnvironment({{1, port.path()}}),
//                                    .clean_environment = true,
//                                    .input = "text"});
//   const ChildProcess::Outcome outcome = run.Finish({{port.master(), &sent}});
//   EXPECT_EQ(outcome.status, 0);
//
// A program that runs until it is told to stop is read line by line and stopped:
//
//   ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--size", "20x2"}});
//   const std::optional<std::string> banner = display.ReadLine(std::chrono::seconds(10));
//   display.Signal(SIGUSR1);
//   EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"

namespace vantrel::test {

// The program's standard input, output and error are pipes of the test's, or a terminal or file
// that the test names; it inherits no other descriptor. A program still running when the object
// goes is killed (SIGKILL) and waited for.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> args;  // the program's path, then its arguments
    // NAME=value settings, added to this process's environment (replacing a variable of the
    // same name), or with clean_environment the program's whole environment.
    std::vector<std::string> environment = {};
    bool clean_environment = false;
    std::string input = {};  // written to standard input, which is then closed
    // Keeps standard input open after input, for WriteInput and CloseInput.
    bool keep_input_open = false;
    // A terminal's path to give the program as standard output or error instead of a pipe.
    std::string stdout_terminal = {};
    std::string stderr_terminal = {};
    // A file to make (or empty) and give the program as standard output or error instead of a
    // pipe: for a program that prints all the time unread, or that leaves helpers behind which
    // hold its output open.
    std::string stdout_file = {};
    std::string stderr_file = {};
  };

  // Starts the program and hands it its input. Throws std::system_error when no process can be
  // started, or a terminal or file named for its output cannot be opened; a program that cannot
  // be run ends with status 127.
  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // With keep_input_open: writes bytes to the program's standard input, or closes it (which the
  // program reads as its end). Throws std::system_error when the write fails.
  void WriteInput(std::string_view bytes);
  void CloseInput();

  // The next line of standard output without its newline; nothing at its end, or when no whole
  // line came within timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::minutes(1));
  // The rest of standard output, or standard error, up to its end ("" for a stream that is a
  // terminal or a file).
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
  // Whether the program still runs; once it has ended, Wait returns at once.
  bool Running();
  // Sends signal_number to the program if it still runs (never to a process that took its pid).
  void Signal(int signal_number);
  // Sends SIGTERM, waits up to patience for the end, then sends SIGKILL. Returns as Wait does.
  int Stop(std::chrono::milliseconds patience = std::chrono::seconds(30));

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;   // the test's end of standard input while kept open
  int stdout_ = -1;  // -1 when standard output is not a pipe, or once read to its end
  int stderr_ = -1;
  LineReader stdout_lines_;  // holds what ReadLine read but has not yet returned
  bool waited_ = false;
  int status_ = -1;
};

// Waits for the child process pid to end: its exit status, or -1 when a signal ended it.
int AwaitExit(pid_t pid);

}  // namespace vantrel::test
