#include "token_items.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "byte_string.h"
#include "translation.h"

namespace vantrel {
namespace {

// Reads the text as the translation does, without changing it: the stream still to be read is
// the bytes the last token inserted to be read again (pending_), then the rest of the text.
// Tokens are found as TranslateText finds them, and each item's bytes come from
// TranslateToken, so only the counting of positions is done here.
class ItemWalker {
 public:
  static constexpr size_t kShortRun = 16;
  static constexpr size_t kNotCounted = SIZE_MAX;

  ItemWalker(std::string_view text, const std::function<void(const TokenItem&)>& visit)
      : text_(text), visit_(visit) {}

  size_t Run() {
    while (true) {
      const size_t less = FindLessThan();
      if (less == std::string_view::npos) return output_ + Left();
      output_ += less;
      Skip(less);
      const size_t end = BodyEnd();
      if (end == 1 || end == Left() || Peek(end) != '>') {
        // Not a token; the bytes up to where the body stopped pass as they are.
        output_ += end;
        Skip(end);
        continue;
      }
      Token(end);
    }
  }

 private:
  size_t PendingLeft() const { return pending_.size() - pending_at_; }
  size_t Left() const { return PendingLeft() + text_.size() - at_; }

  unsigned char Peek(size_t i) const {
    const size_t pending = PendingLeft();
    return static_cast<unsigned char>(i < pending ? pending_[pending_at_ + i]
                                                  : text_[at_ + i - pending]);
  }

  // Where the body that follows the '<' at the front of the stream stops.
  size_t BodyEnd() const {
    size_t end = 1;
    if (PendingLeft() == 0) {
      const std::string_view rest = text_.substr(at_);
      while (end < rest.size() && IsBodyCharacter(static_cast<unsigned char>(rest[end]))) ++end;
      return end;
    }
    while (end < Left() && IsBodyCharacter(Peek(end))) ++end;
    return end;
  }

  void Skip(size_t count) {
    const size_t pending = PendingLeft();
    if (count < pending) {
      pending_at_ += count;
      return;
    }
    at_ += count - pending;
    pending_.clear();
    pending_at_ = 0;
  }

  // Where the next '<' is, from the front of the stream. Tokens are close together in text
  // written for a display, so a short stretch is looked at before the library search.
  size_t FindLessThan() const {
    const size_t pending = PendingLeft();
    if (pending > 0) {
      const size_t in_pending = pending_.find('<', pending_at_);
      if (in_pending != std::string::npos) return in_pending - pending_at_;
    }
    const char* from = text_.data() + at_;
    const char* const end = text_.data() + text_.size();
    for (const char* stop = from + std::min<size_t>(kShortRun, end - from); from < stop; ++from) {
      if (*from == '<') return pending + static_cast<size_t>(from - (text_.data() + at_));
    }
    const void* found = from == end ? nullptr : std::memchr(from, '<', end - from);
    if (found == nullptr) return std::string_view::npos;
    return pending + static_cast<size_t>(static_cast<const char*>(found) - (text_.data() + at_));
  }

  // The token at the front of the stream, its '>' at end.
  void Token(size_t end) {
    const bool in_text = PendingLeft() == 0;
    // A token that starts among bytes read again is placed where the token that made them is.
    const size_t origin = in_text ? at_ : pending_origin_;
    std::string_view body;
    if (in_text) {
      body = text_.substr(at_ + 1, end - 1);
    } else {
      body_.clear();
      for (size_t i = 1; i < end; ++i) body_ += static_cast<char>(Peek(i));
      body = body_;
    }

    // The token's bytes, as the translation makes them; then each item's share of them. A
    // numeric item is one byte, and an only item has them all.
    bytes_ = TranslateToken(body);
    items_.clear();
    size_t begin = 0;
    while (true) {
      size_t comma = begin;
      bool numeric = true;
      for (; comma < body.size() && body[comma] != ','; ++comma) {
        numeric = numeric && body[comma] >= '0' && body[comma] <= '9';
      }
      items_.push_back({.text = body.substr(begin, comma - begin),
                        .position = in_text ? origin + 1 + begin : origin,
                        .byte_count = numeric ? 1 : kNotCounted});
      if (comma == body.size()) break;
      begin = comma + 1;
    }
    size_t offset = 0;
    for (TokenItem& item : items_) {
      if (items_.size() == 1) item.byte_count = bytes_.size();
      if (item.byte_count == kNotCounted) item.byte_count = TranslateToken(item.text).size();
      item.output_position = offset;
      offset += item.byte_count;
    }
    Skip(end + 1);

    const bool read_again = std::find(bytes_.begin(), bytes_.end(), '<') != bytes_.end();
    for (TokenItem& item : items_) {
      item.output_position = read_again ? kReadAgain : output_ + item.output_position;
      visit_(item);
    }
    if (read_again) {
      // The translation reads the bytes again from their first, followed by what is left.
      pending_ = bytes_ + pending_.substr(pending_at_);
      pending_at_ = 0;
      pending_origin_ = origin;
    } else {
      output_ += bytes_.size();
    }
  }

  std::string_view text_;
  const std::function<void(const TokenItem&)>& visit_;
  size_t at_ = 0;  // the first byte of the text not yet read
  std::string pending_;
  size_t pending_at_ = 0;
  size_t pending_origin_ = 0;
  size_t output_ = 0;  // the length of the translated text so far
  std::string body_;
  std::string bytes_;
  std::vector<TokenItem> items_;
};

}  // namespace

size_t VisitTokenItems(std::string_view text, const std::function<void(const TokenItem&)>& visit) {
  return ItemWalker(text, visit).Run();
}

}  // namespace vantrel
