// The input of a send that follows it, cut into the pieces that are sent one at a time: a line,
// what has come when the input pauses or has waited long enough, or as much as a piece may hold.
// A cut never falls inside a code, so a code that arrives in two reads (`<QDA_LI`, then `NE2>`)
// is translated whole; a code longer than a piece goes as the text it is.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

class PieceSplitter {
 public:
  // The most bytes a piece holds: what comes without a newline is cut at this size, so that
  // an input without newlines is sent as it comes and held in bounded memory.
  static constexpr size_t kLargestPiece = 4096;

  // keep_newline: whether a line's piece ends with its newline, or goes without it.
  explicit PieceSplitter(bool keep_newline) : keep_newline_(keep_newline) {}

  // Adds bytes read from the input.
  void Add(std::string_view bytes);

  // The next whole line that has come, or the first kLargestPiece bytes when that many have
  // come without a newline (less the start of a code that has not ended within them), or
  // nothing. Each byte is looked at for a newline once.
  std::optional<std::string> NextPiece();

  // What has come, when the input has paused: all of it, except a code whose end has not come
  // yet ('<' and the characters of a code up to the end), which waits for the rest. Nothing
  // when there is nothing to send yet.
  std::optional<std::string> TakePaused();

  // What is left at the end of the input, whole.
  std::optional<std::string> TakeRest();

  // Lets go of what waits: it does not belong with what comes next (a file read again from its
  // start after it was truncated).
  void DropPending();

  // Whether bytes wait for the rest of a line or of a code.
  bool HasPending() const { return begin_ < pending_.size(); }

 private:
  std::optional<std::string> Take(size_t count, size_t skip);

  bool keep_newline_;
  std::string pending_;
  size_t begin_ = 0;     // where the bytes not yet taken start in pending_
  size_t searched_ = 0;  // how many of them are known to hold no newline
};

}  // namespace vantrel::cli
