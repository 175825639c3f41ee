#include "piece_splitter.h"

#include "translation.h"

namespace vantrel::cli {
namespace {

// A code longer than this is no code a module knows: it goes as it is rather than waiting on.
constexpr size_t kLongestUnfinishedCode = 4096;

// Where an unfinished code starts at the end of text: the last '<' when only the characters of a
// code follow it, else text.size().
size_t UnfinishedCodeStart(std::string_view text) {
  const size_t less = text.rfind('<');
  if (less == std::string_view::npos || text.size() - less > kLongestUnfinishedCode) {
    return text.size();
  }
  for (size_t i = less + 1; i < text.size(); ++i) {
    if (!IsBodyCharacter(static_cast<unsigned char>(text[i]))) return text.size();
  }
  return less;
}

}  // namespace

std::optional<std::string> PieceSplitter::Take(size_t count, size_t skip) {
  std::optional<std::string> piece;
  if (count > 0) piece = pending_.substr(0, count);
  pending_.erase(0, count + skip);
  return piece;
}

// A newline is no part of a code, so no code spans the cut after it.
std::optional<std::string> PieceSplitter::NextLine() {
  for (;;) {
    const size_t newline = pending_.find('\n');
    if (newline == std::string::npos) return std::nullopt;
    std::optional<std::string> piece = keep_newline_ ? Take(newline + 1, 0) : Take(newline, 1);
    // An empty line without its newline is nothing to send.
    if (piece) return piece;
  }
}

std::optional<std::string> PieceSplitter::TakePaused() {
  return Take(UnfinishedCodeStart(pending_), 0);
}

std::optional<std::string> PieceSplitter::TakeRest() {
  return Take(pending_.size(), 0);
}

}  // namespace vantrel::cli
