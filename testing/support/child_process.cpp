#include "child_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace vantrel::test {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The exit status in waitpid's status, or -1 when a signal ended the program.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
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

// Where the child's standard output or error goes: a terminal or a file of the test's, opened
// here so that a wrong path fails the test and not the program, or else a pipe. Holds the
// descriptor the child takes and the one the test reads (-1 unless a pipe).
struct Stream {
  int child_end = -1;
  int test_end = -1;
};

Stream OpenStream(const std::string& terminal, const std::string& file) {
  Stream stream;
  if (!terminal.empty()) {
    stream.child_end = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (stream.child_end == -1) ThrowErrno(terminal.c_str());
  } else if (!file.empty()) {
    stream.child_end = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stream.child_end == -1) ThrowErrno(file.c_str());
  } else {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) ThrowErrno("pipe");
    stream.test_end = ends[0];
    stream.child_end = ends[1];
  }
  return stream;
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

  int in[2];
  if (pipe2(in, O_CLOEXEC) != 0) ThrowErrno("pipe");
  const Stream out = OpenStream(options.stdout_terminal, options.stdout_file);
  const Stream err = OpenStream(options.stderr_terminal, options.stderr_file);
  pid_ = fork();
  if (pid_ == -1) ThrowErrno("fork");
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out.child_end, STDOUT_FILENO);
    dup2(err.child_end, STDERR_FILENO);
    // Nothing of the test's reaches the program: no pipe end that would keep its input open.
    close_range(3, ~0U, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out.child_end);
  close(err.child_end);
  stdout_ = out.test_end;
  stderr_ = err.test_end;
  stdout_lines_ = LineReader(stdout_);
  size_t written = 0;
  while (written < options.input.size()) {
    const ssize_t count =
        write(in[1], options.input.data() + written, options.input.size() - written);
    if (count == -1 && errno == EINTR) continue;
    if (count <= 0) break;  // the program closed its input early
    written += static_cast<size_t>(count);
  }
  if (options.keep_input_open) {
    stdin_ = in[1];
  } else {
    close(in[1]);
  }
}

void ChildProcess::WriteInput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(stdin_, bytes.data(), bytes.size());
    if (count == -1 && errno == EINTR) continue;
    if (count <= 0) ThrowErrno("write to the program's input");
    bytes.remove_prefix(static_cast<size_t>(count));
  }
}

void ChildProcess::CloseInput() {
  if (stdin_ != -1) close(stdin_);
  stdin_ = -1;
}

ChildProcess::~ChildProcess() {
  CloseInput();
  if (pid_ > 0 && !waited_) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (stdout_ != -1) close(stdout_);
  if (stderr_ != -1) close(stderr_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  if (stdout_ == -1) return std::nullopt;
  return stdout_lines_.Next(timeout);
}

std::string ChildProcess::ReadStdout() {
  std::string rest = stdout_lines_.TakeBuffered();
  return rest + ReadToEnd(stdout_);
}

std::string ChildProcess::ReadStderr() {
  return ReadToEnd(stderr_);
}

ChildProcess::Outcome ChildProcess::Finish(std::vector<Tap> taps) {
  Outcome outcome;
  outcome.out = stdout_lines_.TakeBuffered();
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

bool ChildProcess::Running() {
  if (waited_) return false;
  int wait_status = 0;
  pid_t ended;
  while ((ended = waitpid(pid_, &wait_status, WNOHANG)) == -1 && errno == EINTR) {
  }
  if (ended == 0) return true;
  status_ = ended == pid_ ? StatusOf(wait_status) : -1;
  waited_ = true;
  return false;
}

void ChildProcess::Signal(int signal_number) {
  // An ended program is waited for by Running, so its pid cannot have gone to another process.
  if (Running()) kill(pid_, signal_number);
}

int ChildProcess::Stop(std::chrono::milliseconds patience) {
  Signal(SIGTERM);
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (Running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Signal(SIGKILL);
  return Wait();
}

int AwaitExit(pid_t pid) {
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) == -1 && errno == EINTR) {
  }
  return StatusOf(wait_status);
}

}  // namespace vantrel::test
