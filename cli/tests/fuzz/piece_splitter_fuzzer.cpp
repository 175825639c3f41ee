// Feeds the splitter of a followed input whatever reads the fuzzer makes, taking pieces between
// them as a followed send does, and checks what it promises: every byte comes out once and in
// order (without the newlines it drops), a piece taken as it comes is at most kLargestPiece, and
// what waits after a pause is only a code whose end has not come.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "piece_splitter.h"
#include "translation.h"

namespace {

using vantrel::cli::PieceSplitter;

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string WithoutNewlines(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ == size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view Bytes(size_t count) {
    count = std::min(count, size_ - at_);
    const std::string_view bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

// The first byte says whether lines keep their newlines; then each step is a read (a length, a
// count of repeats, so that short inputs reach whole pieces, and the bytes), the pieces that have
// come, or what has come when the input pauses.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader reader(data, size);
  const bool keep_newline = (reader.Byte() & 1) != 0;
  PieceSplitter splitter(keep_newline);
  std::string added, taken;
  while (!reader.Done()) {
    switch (reader.Byte() % 3) {
      case 0: {
        const size_t length = reader.Byte();
        const size_t repeats = 1 + reader.Byte() % 64;
        const std::string_view bytes = reader.Bytes(length);
        for (size_t i = 0; i < repeats; ++i) {
          splitter.Add(bytes);
          added.append(bytes);
        }
        break;
      }
      case 1:
        while (const std::optional<std::string> piece = splitter.NextPiece()) {
          Check(!piece->empty() && piece->size() <= PieceSplitter::kLargestPiece);
          // A line without its newline holds none; a piece cut for its size holds none either.
          if (!keep_newline) Check(piece->find('\n') == std::string::npos);
          taken += *piece;
        }
        break;
      default:
        if (const std::optional<std::string> piece = splitter.TakePaused()) {
          Check(!piece->empty());
          taken += *piece;
        }
        // What waits after a pause is a code whose end has not come, no longer than a piece.
        if (keep_newline) {
          const std::string_view waiting = std::string_view(added).substr(taken.size());
          Check(waiting.empty() == !splitter.HasPending());
          if (!waiting.empty()) {
            Check(waiting[0] == '<' && waiting.size() <= PieceSplitter::kLargestPiece);
            Check(std::all_of(waiting.begin() + 1, waiting.end(), [](char c) {
              return vantrel::IsBodyCharacter(static_cast<unsigned char>(c));
            }));
          }
        }
        break;
    }
  }
  while (const std::optional<std::string> piece = splitter.NextPiece()) taken += *piece;
  if (const std::optional<std::string> rest = splitter.TakeRest()) taken += *rest;
  Check(!splitter.HasPending());
  if (keep_newline) {
    Check(taken == added);
  } else {
    Check(WithoutNewlines(taken) == WithoutNewlines(added));
  }
  return 0;
}
