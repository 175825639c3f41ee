// Lines read from a pipe or a socket, each waited for no longer than a timeout (Linux).
//
//   LineReader answers(connection);
//   while (const std::optional<std::string> answer = answers.Next(std::chrono::seconds(60))) {
//     if (answer->starts_with("success")) break;
//   }
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vantrel::test {

// Reads from a descriptor that it does not own: the caller closes it, after the reader is done.
class LineReader {
 public:
  explicit LineReader(int fd = -1) : fd_(fd) {}

  // The next line without its newline; nothing at the end of the stream, or when no whole line
  // came within timeout. What was read of a line that did not end stays for the next call.
  std::optional<std::string> Next(std::chrono::milliseconds timeout);
  // The bytes read but not returned as a line; the reader forgets them.
  std::string TakeBuffered();

 private:
  int fd_;
  std::string buffered_;
};

}  // namespace vantrel::test
