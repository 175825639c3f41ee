// The input of a send that follows it, cut into the pieces that are sent one at a time: a line,
// or what has come when the input pauses. A cut never falls inside a code, so a code that
// arrives in two reads (`<QDA_LI`, then `NE2>`) is translated whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

class PieceSplitter {
 public:
  // keep_newline: whether a line's piece ends with its newline, or goes without it.
  explicit PieceSplitter(bool keep_newline) : keep_newline_(keep_newline) {}

  // Adds bytes read from the input.
  void Add(std::string_view bytes) { pending_.append(bytes); }

  // The next whole line that has come, or nothing.
  std::optional<std::string> NextLine();

  // What has come, when the input has paused: all of it, except a code whose end has not come
  // yet ('<' and the characters of a code up to the end), which waits for the rest. Nothing
  // when there is nothing to send yet.
  std::optional<std::string> TakePaused();

  // What is left at the end of the input, whole.
  std::optional<std::string> TakeRest();

  // Whether bytes wait for the rest of a line or of a code.
  bool HasPending() const { return !pending_.empty(); }

 private:
  std::optional<std::string> Take(size_t count, size_t skip);

  bool keep_newline_;
  std::string pending_;
};

}  // namespace vantrel::cli
