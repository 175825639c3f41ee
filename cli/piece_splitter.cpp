#include "piece_splitter.h"

#include <algorithm>
#include <cstring>

#include "translation.h"

namespace vantrel::cli {
namespace {

// Where an unfinished code starts at the end of text: the last '<' when only the characters of a
// code follow it, else text.size(). A code longer than a piece is no code a module knows: it goes
// as it is rather than waiting on.
size_t UnfinishedCodeStart(std::string_view text) {
  const size_t less = text.rfind('<');
  if (less == std::string_view::npos || text.size() - less > PieceSplitter::kLargestPiece) {
    return text.size();
  }
  for (size_t i = less + 1; i < text.size(); ++i) {
    if (!IsBodyCharacter(static_cast<unsigned char>(text[i]))) return text.size();
  }
  return less;
}

}  // namespace

void PieceSplitter::Add(std::string_view bytes) {
  // What was taken is let go here, once per read, rather than once per piece.
  pending_.erase(0, begin_);
  begin_ = 0;
  pending_.append(bytes);
}

std::optional<std::string> PieceSplitter::Take(size_t count, size_t skip) {
  std::optional<std::string> piece;
  if (count > 0) piece = pending_.substr(begin_, count);
  begin_ += count + skip;
  searched_ = searched_ > count + skip ? searched_ - (count + skip) : 0;
  return piece;
}

// A newline is no part of a code, so no code spans the cut after it.
std::optional<std::string> PieceSplitter::NextPiece() {
  for (;;) {
    const size_t size = pending_.size() - begin_;
    const size_t window = std::min(size, kLargestPiece);
    if (searched_ < window) {
      const char* from = pending_.data() + begin_;
      const void* newline = std::memchr(from + searched_, '\n', window - searched_);
      if (newline == nullptr) {
        searched_ = window;
      } else {
        const auto line = static_cast<size_t>(static_cast<const char*>(newline) - from);
        std::optional<std::string> piece = keep_newline_ ? Take(line + 1, 0) : Take(line, 1);
        // An empty line without its newline is nothing to send.
        if (piece) return piece;
        continue;
      }
    }
    if (size < kLargestPiece) return std::nullopt;
    const size_t cut = UnfinishedCodeStart({pending_.data() + begin_, kLargestPiece});
    // A code that fills a whole piece goes as text.
    return Take(cut == 0 ? kLargestPiece : cut, 0);
  }
}

std::optional<std::string> PieceSplitter::TakePaused() {
  return Take(UnfinishedCodeStart({pending_.data() + begin_, pending_.size() - begin_}), 0);
}

std::optional<std::string> PieceSplitter::TakeRest() {
  return Take(pending_.size() - begin_, 0);
}

void PieceSplitter::DropPending() {
  pending_.clear();
  begin_ = 0;
  searched_ = 0;
}

}  // namespace vantrel::cli
