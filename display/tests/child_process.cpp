#include "child_process.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vantrel::display::support {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[1024];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, count);
  return text;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TemporaryFolder::TemporaryFolder() {
  char pattern[] = "/tmp/vantrel-display-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  if (!path_.empty()) std::filesystem::remove_all(path_);
}

std::optional<std::string> LineReader::Next(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd readable{fd_, POLLIN, 0};
    if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[1024];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(count));
  }
}

std::string LineReader::Rest() {
  std::string text = std::move(pending_);
  pending_.clear();
  if (fd_ >= 0) text += ReadAll(fd_);
  return text;
}

Program::Program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::optional<OutputFiles>& files)
    : files_(files) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (!files_ && (pipe(out) != 0 || pipe(err) != 0)) return;
  pid_ = fork();
  if (pid_ == 0) {
    if (files_) {
      if (!freopen(files_->out.c_str(), "w", stdout) || !freopen(files_->err.c_str(), "w", stderr))
        _exit(126);
    } else {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(err[0]);
    }
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (!files_) {
    close(out[1]);
    close(err[1]);
    stdout_fd_ = out[0];
    stderr_fd_ = err[0];
    stdout_ = LineReader(stdout_fd_);
  }
}

Program::~Program() {
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    Wait();
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
  if (stderr_fd_ >= 0) close(stderr_fd_);
}

bool Program::Running() {
  if (pid_ <= 0 || status_ >= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 256;
  return false;
}

void Program::Signal(int signal_number) {
  if (Running()) kill(pid_, signal_number);
}

std::optional<std::string> Program::ReadLine(std::chrono::milliseconds timeout) {
  return stdout_.Next(timeout);
}

std::string Program::ReadDevice() {
  const std::string prefix = "VANTREL_COM1=";
  while (const auto line = ReadLine()) {
    if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
  }
  return "";
}

std::vector<std::string> Program::ReadFrame() {
  std::vector<std::string> rows;
  bool inside = false;
  while (const auto line = ReadLine()) {
    if (!line->empty() && line->front() == '+') {
      if (inside) return rows;
      inside = true;
    } else if (inside && line->size() >= 2) {
      rows.push_back(line->substr(1, line->size() - 2));
    }
  }
  return {};
}

int Program::Wait() {
  if (status_ < 0 && pid_ > 0) {
    int status = 0;
    waitpid(pid_, &status, 0);
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 256;
  }
  return status_ == 256 ? -1 : status_;
}

int Program::Stop(std::chrono::milliseconds timeout) {
  Signal(SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Signal(SIGKILL);
  return Wait();
}

std::string Program::RestOfStdout() {
  return stdout_.Rest();
}

std::string Program::Stderr() {
  if (files_) return ReadFile(files_->err);
  return stderr_fd_ >= 0 ? ReadAll(stderr_fd_) : "";
}

}  // namespace vantrel::display::support
