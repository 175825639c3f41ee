/*
 * ForkedProcess forks a child that may take on another user, runs the step, writes its int result
 * into one pipe and then blocks on a second pipe until the parent closes it or kills the child.
 * The parent reads the result with AwaitStep, lets the child go with Leave and reaps it with Wait.
 * Wait caches the status, so that later Kill, Wait and the destructor leave the reaped pid alone.
 * LeftBehind forks an idle child from inside a step and, as subreaper, kills and reaps it.
 */
#include "forked_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "child_process.h"

namespace vantrel::test {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

struct Identity {
  uid_t uid;
  gid_t gid;
};

// Looked up before the fork: the name service is no thing to call in a forked child.
Identity IdentityOf(const std::string& user) {
  errno = 0;
  const passwd* entry = getpwnam(user.c_str());
  if (entry == nullptr) {
    throw std::system_error(errno != 0 ? errno : ENOENT, std::generic_category(),
                            "no user " + user);
  }
  return {entry->pw_uid, entry->pw_gid};
}

// The groups and the gid are set before the uid: once the uid is no longer root, setgroups and
// setresgid would fail. Setting the real, effective and saved ids alike leaves no way back.
bool Become(const Identity& identity) {
  return setgroups(0, nullptr) == 0 && setresgid(identity.gid, identity.gid, identity.gid) == 0 &&
         setresuid(identity.uid, identity.uid, identity.uid) == 0;
}

}  // namespace

bool RunsAsRoot() {
  return geteuid() == 0;
}

std::string NonRootUser() {
  return RunsAsRoot() ? "nobody" : "";
}

ForkedProcess::ForkedProcess(const Options& options, std::function<int()> step) {
  const bool switch_user = !options.user.empty();
  const Identity identity = switch_user ? IdentityOf(options.user) : Identity{};
  int result[2];
  int release[2];
  // Both pipes are close-on-exec, so a program the step runs does not get these ends.
  if (pipe2(result, O_CLOEXEC) != 0) ThrowErrno("pipe2");
  if (pipe2(release, O_CLOEXEC) != 0) {
    close(result[0]);
    close(result[1]);
    ThrowErrno("pipe2");
  }
  pid_ = fork();
  if (pid_ == -1) ThrowErrno("fork");
  if (pid_ == 0) {
    close(result[0]);
    close(release[1]);
    // Exiting without writing makes the parent's read see end of file, so AwaitStep returns -1.
    if (switch_user && !Become(identity)) _exit(127);
    const int outcome = step();
    if (write(result[1], &outcome, sizeof outcome) != sizeof outcome) _exit(127);
    char byte;
    // Blocks until the parent closes release (Leave or the destructor), when read returns 0; only
    // EINTR retries.
    while (read(release[0], &byte, 1) == -1 && errno == EINTR) {
    }
    _exit(0);
  }
  // The parent drops the child's ends, so that the child's exit alone ends a read on result.
  close(result[1]);
  close(release[0]);
  result_ = result[0];
  release_ = release[1];
}

ForkedProcess::~ForkedProcess() {
  if (!waited_) {
    Kill(SIGKILL);
    Wait();
  }
  if (result_ != -1) close(result_);
  if (release_ != -1) close(release_);
}

int ForkedProcess::AwaitStep() {
  int outcome = -1;
  ssize_t count;
  // A read that is short or ends at end of file (the child exited without writing) gives -1; EINTR
  // retries.
  while ((count = read(result_, &outcome, sizeof outcome)) == -1 && errno == EINTR) {
  }
  return count == sizeof outcome ? outcome : -1;
}

void ForkedProcess::Leave() {
  if (release_ != -1) close(release_);
  release_ = -1;
}

void ForkedProcess::Kill(int signal) {
  // After Wait the pid may belong to another process, so no signal is sent.
  if (!waited_) kill(pid_, signal);
}

int ForkedProcess::Wait() {
  if (!waited_) {
    status_ = AwaitExit(pid_);
    waited_ = true;
  }
  return status_;
}

int LeftBehind::Fork() {
  // The child says when fork has returned in it, and so its fork handlers have run: until then it
  // may still hold what they release, and a test that ended its parent sooner would race with
  // them.
  int started[2];
  if (pipe2(started, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(started[0]);
    const char byte = 0;
    while (write(started[1], &byte, 1) == -1 && errno == EINTR) {
    }
    close(started[1]);
    while (true) pause();
  }
  // The parent's write end is closed, so a child that dies before writing makes read return 0
  // instead of blocking.
  close(started[1]);
  if (pid > 0) {
    char byte;
    ssize_t count;
    while ((count = read(started[0], &byte, 1)) == -1 && errno == EINTR) {
    }
    if (count != 1) {  // the child ended before it could say so
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
      }
      close(started[0]);
      return -1;
    }
  }
  // Also reached when fork failed: pid is -1 and both ends are closed.
  close(started[0]);
  return static_cast<int>(pid);
}

LeftBehind::LeftBehind(int pid) : pid_(pid) {
  // Without this the orphaned child would be handed to an ancestor, and the destructor's waitpid
  // could not reap it.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ThrowErrno("prctl");
}

LeftBehind::~LeftBehind() {
  // No child to kill: kill with 0 or a negative pid would signal a whole process group.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) == -1 && errno == EINTR) {
  }
}

int RunAs(const std::string& user, std::function<int()> step) {
  ForkedProcess child({.user = user}, std::move(step));
  const int outcome = child.AwaitStep();
  // Leave comes before Wait: the child blocks until release is closed, so waiting first would
  // hang.
  child.Leave();
  child.Wait();
  return outcome;
}

}  // namespace vantrel::test
