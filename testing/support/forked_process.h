// A function run in a forked copy of the test process, optionally as another user, for tests of
// what a process holds while it lives and what it leaves behind when it ends (Linux).
//
//   ForkedProcess holder({.user = NonRootUser()}, [&] { return channel.Open("COM1") ? 0 : 1; });
//   ASSERT_EQ(holder.AwaitStep(), 0);  // the port is open in the child, which now waits
//   holder.Kill(SIGKILL);              // or holder.Leave(): it exits without closing anything
//   holder.Wait();
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vantrel::test {

// The user a test becomes to act as an ordinary one: "nobody" when the test runs as root, ""
// (stay as it is) otherwise.
std::string NonRootUser();

// Whether the test runs as root, and so can act as root and as another user.
bool RunsAsRoot();

class ForkedProcess {
 public:
  struct Options {
    // The user the child becomes (its groups cleared) before it runs the step; "" keeps the
    // test's own.
    std::string user = {};
  };

  // Forks. The child becomes options.user, runs step, reports the step's result to the parent
  // and then waits, holding whatever the step left it, until Leave or Kill. The child inherits
  // the test's descriptors. Throws std::system_error when there is no such user or no process
  // can be made.
  ForkedProcess(const Options& options, std::function<int()> step);
  // A child still there is killed (SIGKILL) and waited for.
  ~ForkedProcess();
  ForkedProcess(const ForkedProcess&) = delete;
  ForkedProcess& operator=(const ForkedProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Waits until the step has run and returns its result; -1 when the child ended before (it could
  // not become the user, or the step crashed).
  int AwaitStep();
  // The child leaves with _exit(0): it neither closes nor unlocks anything itself.
  void Leave();
  // Sends signal to the child.
  void Kill(int signal);
  // Waits for the child to end: its exit status, or -1 when a signal ended it.
  int Wait();

 private:
  pid_t pid_ = -1;
  int result_ = -1;   // the child reports the step's result here
  int release_ = -1;  // closing it lets the child leave
  bool waited_ = false;
  int status_ = -1;
};

// Runs step in a child process as user ("" for the test's own) and returns its result, -1 when
// the child ended without one. The child leaves as soon as the step has run.
int RunAs(const std::string& user, std::function<int()> step);

}  // namespace vantrel::test
