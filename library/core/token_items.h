// The items of the tokens in a text, met in the order the translation meets them: what a
// sender needs to warn about items that yield nothing, and to find where the bytes of a code
// name end up in the translated text. The translation itself is TranslateText's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vantrel {

// Stands for the output position of an item whose bytes are read again (its token's bytes hold
// a '<'), so that they may end up in another token rather than in the translated text.
inline constexpr size_t kReadAgain = SIZE_MAX;

struct TokenItem {
  // The item as written, between the commas of its token; valid during the visit only.
  std::string_view text;
  // Where the item starts in the text. An item of a token that bytes inserted by an earlier
  // token start has the position of that earlier token's '<'.
  size_t position = 0;
  // How many bytes the item yields; 0 for a name that is not in the table or a malformed form.
  size_t byte_count = 0;
  // Where the item's bytes start in the translated text, or kReadAgain.
  size_t output_position = 0;
};

// Calls visit for every item of every token of text, in order, the items of tokens formed by
// bytes that are read again included. Returns the length of the translated text, which is the
// length of what TranslateText makes of text.
size_t VisitTokenItems(std::string_view text, const std::function<void(const TokenItem&)>& visit);

}  // namespace vantrel
