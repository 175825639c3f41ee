// The code names that may stand in a token, and the lookup of one token item.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "byte_string.h"

namespace vantrel {

struct CodeName {
  std::string_view name;
  std::string_view bytes;
};

// The code-name table, in the order in which names are tested.
std::span<const CodeName> CodeNameTable();

// Turns one name item of a token body into the bytes it stands for, possibly none.
// item: normalised in place (spaces trimmed, letters upper-cased, code page 437 included).
// Returns a new byte string; never fails.
ByteString LookupCodeName(ByteString& item);

// The two steps of LookupCodeName on plain buffers, for the translation's inner loop. Neither
// allocates. A result is never longer than its item, so out needs room for item.size(); out may
// also lie before the item in the same buffer, as the item is read before anything is written and
// bytes are written forwards. NormaliseItem may write over the item itself (out == item.data()).
size_t NormaliseItem(std::string_view item, char* out);
size_t LookupNormalisedItem(std::string_view normalised_item, char* out);

}  // namespace vantrel
