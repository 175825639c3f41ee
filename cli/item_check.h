// The items of a text's tokens that yield no bytes, which the sender names before it translates
// the text: a misspelt code name would otherwise vanish from what the module receives.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "translation.h"

namespace vantrel::cli {

// At most this many items that yield no bytes are named one by one; the rest are counted.
inline constexpr size_t kMostItemWarnings = 20;
// An item is named by at most this many of its first bytes, with its length when it is longer.
inline constexpr size_t kLongestItemShown = 40;

// Names each item of text that yields no bytes on err, with where it is and what it may have
// been meant as:
//   vantrel: unknown code name CLSS at 1:2; did you mean CLS?
// Returns how many items yield no bytes.
size_t WarnAboutSilentItems(std::string_view text, std::ostream& err);

// The same warnings, given as the translation meets the items (TranslateInPlace with this as
// its sink), so that one pass warns and translates. The text may come in parts, each translated
// with its offset in the whole.
class SilentItemWarnings final : public SilentItemSink {
 public:
  explicit SilentItemWarnings(std::ostream& err) : err_(err) {}

  void Silent(std::string_view item, size_t position, std::string_view piece,
              size_t piece_start) override;
  void Passed(std::string_view piece, size_t piece_start) override;

  // Counts the items beyond those named, once the whole text is translated. Returns how many
  // items yield no bytes.
  size_t Finish();

 private:
  // Counts lines up to offset within the piece that starts at piece_start.
  void CountLines(std::string_view piece, size_t piece_start, size_t offset);

  std::ostream& err_;
  size_t silent_ = 0;
  // Lines counted up to counted_, and where the piece the count is in started, with the count
  // there: an item read again is placed before what is counted, but never before its piece.
  size_t counted_ = 0;
  size_t line_ = 1;
  size_t line_start_ = 0;
  size_t piece_start_ = 0;
  size_t piece_line_ = 1;
  size_t piece_line_start_ = 0;
};

}  // namespace vantrel::cli
