// What the sender learns from the items of a text's tokens before it translates the text: the
// items that yield no bytes, reported as warnings, and where the pauses after named items fall.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string_view>

#include "pacing.h"

namespace vantrel::cli {

// At most this many items that yield no bytes are named one by one; the rest are counted.
inline constexpr size_t kMostItemWarnings = 20;

// Names each item of text that yields no bytes on err, with where it is and what it may have
// been meant as:
//   vantrel: unknown code name CLSS at 1:2; did you mean CLS?
// and adds to pacing a pause after the bytes of each item that delays name (pacing may be null
// when delays is empty). Returns how many items yield no bytes.
size_t CheckItems(std::string_view text, std::span<const NamedDelay> delays, Pacing* pacing,
                  std::ostream& err);

}  // namespace vantrel::cli
