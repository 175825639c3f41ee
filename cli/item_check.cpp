#include "item_check.h"

#include <cstring>
#include <ostream>
#include <string>

#include "names.h"
#include "printable.h"
#include "token_items.h"

namespace vantrel::cli {
namespace {

// Turns offsets into places, counting lines from where the last place was found: the items
// come in order, so the text is read about once.
class PlaceFinder {
 public:
  explicit PlaceFinder(std::string_view text) : text_(text) {}

  std::string operator()(size_t offset) {
    // A token read again is placed at an earlier token; count from the start then.
    if (offset < at_) *this = PlaceFinder(text_);
    for (; at_ < offset; ++at_) {
      if (text_[at_] == '\n') {
        ++line_;
        line_start_ = at_ + 1;
      }
    }
    return std::to_string(line_) + ":" + std::to_string(offset - line_start_ + 1);
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
  size_t line_ = 1;
  size_t line_start_ = 0;
};

// Why an item yields nothing, by the form it has.
std::string SilentItemWarning(std::string_view item, const std::string& place) {
  const std::string shown = PrintableStart(item, kLongestItemShown);
  std::string warning;
  if (!item.empty() && item.front() == '_') {
    warning = "malformed cursor position ";
    warning.append(shown).append(" at ").append(place);
    return warning.append(": _ takes digits only (<_5> is 69)");
  }
  if (!item.empty() && item.front() == '\\') {
    warning = "empty text ";
    warning.append(shown).append(" at ").append(place);
    return warning.append(": \\ takes the text after it (<\\abc> is 65 66 67)");
  }
  warning = "unknown code name ";
  warning.append(shown).append(" at ").append(place);
  return warning.append(DidYouMean(item));
}

}  // namespace

size_t WarnAboutSilentItems(std::string_view text, std::ostream& err) {
  PlaceFinder place(text);
  size_t silent = 0;
  VisitTokenItems(text, [&](const TokenItem& item) {
    if (item.byte_count == 0 && ++silent <= kMostItemWarnings) {
      err << "vantrel: " << SilentItemWarning(item.text, place(item.position)) << "\n";
    }
  });
  if (silent > kMostItemWarnings) {
    err << "vantrel: and " << silent - kMostItemWarnings << " more items that give no bytes\n";
  }
  return silent;
}

void SilentItemWarnings::CountLines(std::string_view piece, size_t piece_start, size_t offset) {
  if (piece_start != piece_start_) {
    piece_start_ = piece_start;
    piece_line_ = line_;
    piece_line_start_ = line_start_;
  }
  if (offset < counted_) {
    counted_ = piece_start;
    line_ = piece_line_;
    line_start_ = piece_line_start_;
  }
  const char* at = piece.data() + (counted_ - piece_start);
  const char* const end = piece.data() + (offset - piece_start);
  while (at < end) {
    const auto* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
    if (newline == nullptr) break;
    ++line_;
    line_start_ = piece_start + static_cast<size_t>(newline - piece.data()) + 1;
    at = newline + 1;
  }
  counted_ = offset;
}

void SilentItemWarnings::Silent(std::string_view item, size_t position, std::string_view piece,
                                size_t piece_start) {
  if (++silent_ > kMostItemWarnings) return;
  CountLines(piece, piece_start, position);
  const std::string place =
      std::to_string(line_) + ":" + std::to_string(position - line_start_ + 1);
  err_ << "vantrel: " << SilentItemWarning(item, place) << "\n";
}

void SilentItemWarnings::Passed(std::string_view piece, size_t piece_start) {
  // Places are needed only while items are still named.
  if (silent_ < kMostItemWarnings) CountLines(piece, piece_start, piece_start + piece.size());
}

size_t SilentItemWarnings::Finish() {
  if (silent_ > kMostItemWarnings) {
    err_ << "vantrel: and " << silent_ - kMostItemWarnings << " more items that give no bytes\n";
  }
  return silent_;
}

}  // namespace vantrel::cli
