// Checks the translation against the plain rebuild loop on whatever text the fuzzer makes, and
// that the translation in pieces and the walk over the items agree with it.
#include <cstdint>
#include <cstdlib>

#include "translation_oracle.h"
#include "token_items.h"
#include "translation.h"
#include "translation_in_place.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::ByteString text(reinterpret_cast<const char*>(data), size);
  const vantrel::ByteString original = text;
  const vantrel::ByteString expected = vantrel::oracle::TranslateText(text);
  const vantrel::ByteString result = vantrel::TranslateText(text);
  if (result != expected || text != expected) std::abort();

  // Small pieces, so that the fuzzer's short texts are cut in many places.
  vantrel::ByteString pieces = original;
  pieces.resize(vantrel::TranslateInPlace(pieces.data(), pieces.size(), 1 + size % 13));
  if (pieces != expected) std::abort();
  if (vantrel::VisitTokenItems(original, [](const vantrel::TokenItem&) {}) != expected.size()) {
    std::abort();
  }
  return 0;
}
