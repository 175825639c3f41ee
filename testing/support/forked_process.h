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

// A child that a ForkedProcess's step leaves behind, idle, to outlive the step's process: for
// tests of what such a child keeps of its parent's once the parent is gone.
//
//   ForkedProcess holder({}, [&] { ...open a port...; return LeftBehind::Fork(); });
//   const LeftBehind child(holder.AwaitStep());
//   ASSERT_GT(child.pid(), 0);
//   holder.Kill(SIGKILL);
//   holder.Wait();                               // the child lives on
class LeftBehind {
 public:
  // In the step: forks a child that does nothing until it is killed, holding what the step's
  // process holds. Returns once the child runs, its fork handlers done: its pid, or -1 when no
  // process can be made.
  static int Fork();

  // Takes on the child with pid, a descendant of this process: this process becomes the one
  // that the child is handed to when its parent ends (PR_SET_CHILD_SUBREAPER), so that it can be
  // waited for. Throws std::system_error when it cannot; a pid of 0 or less is none.
  explicit LeftBehind(int pid);
  // Kills the child (SIGKILL) and waits for it.
  ~LeftBehind();
  LeftBehind(const LeftBehind&) = delete;
  LeftBehind& operator=(const LeftBehind&) = delete;

  int pid() const { return pid_; }

 private:
  int pid_;
};

// Runs step in a child process as user ("" for the test's own) and returns its result, -1 when
// the child ended without one. The child leaves as soon as the step has run.
int RunAs(const std::string& user, std::function<int()> step);

}  // namespace vantrel::test
