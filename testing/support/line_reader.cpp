/*
 * LineReader keeps what it read past the last newline in buffered_. Next looks there first and
 * polls and reads the descriptor only when no whole line is buffered, under one deadline for all
 * its polls. TakeBuffered hands back the unfinished tail.
 */
#include "line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vantrel::test {

std::optional<std::string> LineReader::Next(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    const size_t newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    // Rounding up keeps a remainder under 1 ms from reading as 0 and giving up early: with 0.4 ms
    // left, poll waits 1 ms.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd readable{fd_, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready == -1 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(fd_, buffer, sizeof buffer);
    if (count == -1 && errno == EINTR) continue;
    if (count <= 0) return std::nullopt;
    buffered_.append(buffer, static_cast<size_t>(count));
  }
}

std::string LineReader::TakeBuffered() {
  return std::exchange(buffered_, {});
}

}  // namespace vantrel::test
