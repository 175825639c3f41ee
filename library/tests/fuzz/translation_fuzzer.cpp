// Checks the translation against the plain rebuild loop on whatever text the fuzzer makes.
#include <cstdint>
#include <cstdlib>

#include "support/translation_oracle.h"
#include "translation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vantrel::ByteString text(reinterpret_cast<const char*>(data), size);
  const vantrel::ByteString expected = vantrel::oracle::TranslateText(text);
  const vantrel::ByteString result = vantrel::TranslateText(text);
  if (result != expected || text != expected) std::abort();
  return 0;
}
