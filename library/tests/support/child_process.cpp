#include "child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

extern char** environ;

namespace vantrel::test {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

std::string NameOf(const std::string& setting) {
  return setting.substr(0, setting.find('='));
}

std::vector<std::string> ChildEnvironment(const ChildProcess::Options& options) {
  if (options.clean_environment) return options.environment;
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    bool replaced = false;
    for (const std::string& setting : options.environment) {
      replaced = replaced || NameOf(setting) == NameOf(*variable);
    }
    if (!replaced) environment.push_back(*variable);
  }
  environment.insert(environment.end(), options.environment.begin(), options.environment.end());
  return environment;
}

// Reads once from fd into text; false at the end (or on an error).
bool ReadInto(int fd, std::string& text) {
  char buffer[4096];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) == -1 && errno == EINTR) {
  }
  if (count <= 0) return false;
  text.append(buffer, static_cast<size_t>(count));
  return true;
}

std::string ReadToEnd(int& fd) {
  std::string text;
  if (fd == -1) return text;
  while (ReadInto(fd, text)) {
  }
  close(fd);
  fd = -1;
  return text;
}

// Gives the child a terminal or the write end of a pipe as the stream target.
void Redirect(const std::string& terminal, int pipe_end, int target) {
  if (!terminal.empty()) {
    const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    dup2(fd, target);
  } else {
    dup2(pipe_end, target);
  }
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
  // Everything the child needs is made before fork: after it, the child only switches streams.
  std::vector<std::string> arguments = options.args;
  std::vector<std::string> environment = ChildEnvironment(options);
  std::vector<char*> argv, envp;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  for (std::string& setting : environment) envp.push_back(setting.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ThrowErrno("pipe");
  }
  pid_ = fork();
  if (pid_ == -1) ThrowErrno("fork");
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    Redirect(options.stdout_terminal, out[1], STDOUT_FILENO);
    Redirect(options.stderr_terminal, err[1], STDERR_FILENO);
    // Nothing of the test's reaches the program: no pipe end that would keep its input open.
    close_range(3, ~0U, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdout_ = out[0];
  stderr_ = err[0];
  if (!options.stdout_terminal.empty()) ReadToEnd(stdout_);  // nothing comes on the pipe
  if (!options.stderr_terminal.empty()) ReadToEnd(stderr_);
  size_t written = 0;
  while (written < options.input.size()) {
    const ssize_t count =
        write(in[1], options.input.data() + written, options.input.size() - written);
    if (count == -1 && errno == EINTR) continue;
    if (count <= 0) break;  // the program closed its input early
    written += static_cast<size_t>(count);
  }
  close(in[1]);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (stdout_ != -1) close(stdout_);
  if (stderr_ != -1) close(stderr_);
}

std::string ChildProcess::ReadLine() {
  size_t newline;
  while ((newline = stdout_buffer_.find('\n')) == std::string::npos) {
    if (stdout_ == -1 || !ReadInto(stdout_, stdout_buffer_)) {
      return std::exchange(stdout_buffer_, {});
    }
  }
  std::string line = stdout_buffer_.substr(0, newline);
  stdout_buffer_.erase(0, newline + 1);
  return line;
}

std::string ChildProcess::ReadStdout() {
  return std::exchange(stdout_buffer_, {}) + ReadToEnd(stdout_);
}

std::string ChildProcess::ReadStderr() {
  return ReadToEnd(stderr_);
}

ChildProcess::Outcome ChildProcess::Finish(std::vector<Tap> taps) {
  Outcome outcome;
  outcome.out = std::exchange(stdout_buffer_, {});
  // Slots 0 and 1 are standard output and error, then one per tap; -1 marks one that ended.
  std::vector<pollfd> fds = {{stdout_, POLLIN, 0}, {stderr_, POLLIN, 0}};
  for (const Tap& tap : taps) fds.push_back({tap.fd, POLLIN, 0});
  while (fds[0].fd != -1 || fds[1].fd != -1) {
    if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd == -1 || fds[i].revents == 0) continue;
      if (i < 2) {
        if (!ReadInto(fds[i].fd, i == 0 ? outcome.out : outcome.err)) {
          close(fds[i].fd);
          (i == 0 ? stdout_ : stderr_) = -1;
          fds[i].fd = -1;
        }
        continue;
      }
      const Tap& tap = taps[i - 2];
      // A tap that ended (its other side closed and all was read) or that has had enough.
      if (!ReadInto(tap.fd, *tap.into) || (tap.keep_reading && !tap.keep_reading())) {
        fds[i].fd = -1;
      }
    }
  }
  outcome.status = Wait();
  // Bytes may still be on their way through a pseudo-terminal when the program ends.
  for (size_t i = 2; i < fds.size(); ++i) {
    if (fds[i].fd == -1) continue;
    pollfd wait{fds[i].fd, POLLIN, 0};
    while (poll(&wait, 1, 200) > 0 && ReadInto(wait.fd, *taps[i - 2].into)) {
    }
  }
  return outcome;
}

int ChildProcess::Wait() {
  if (!waited_) {
    status_ = AwaitExit(pid_);
    waited_ = true;
  }
  return status_;
}

int AwaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vantrel::test
