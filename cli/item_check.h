// The items of a text's tokens that yield no bytes, which the sender names before it translates
// the text: a misspelt code name would otherwise vanish from what the module receives.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string_view>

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

}  // namespace vantrel::cli
