// Without oleaut32 the library brings its own allocator with the same layout, and exports it
// under the OLE names so that callers allocate and release the library's strings with it.
// The library itself calls the hidden functions, so no other definition of the exported names
// can slip between its allocations and its releases.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ole_string.h"
#include "vntrlk05.h"

namespace vantrel {

namespace {
constexpr size_t kCountSize = 4;
// A count of 32 bits, with the count and the zero byte around it, always fits in a size_t here.
static_assert(sizeof(size_t) > sizeof(uint32_t));
}  // namespace

char* AllocOleString(const char* bytes, uint32_t count) noexcept {
  auto* block = static_cast<unsigned char*>(std::malloc(kCountSize + count + 1));
  if (block == nullptr) return nullptr;
  for (size_t i = 0; i < kCountSize; ++i) block[i] = static_cast<unsigned char>(count >> (8 * i));
  char* text = reinterpret_cast<char*>(block + kCountSize);
  if (bytes != nullptr) {
    std::memcpy(text, bytes, count);
  } else {
    std::memset(text, 0, count);
  }
  text[count] = '\0';
  return text;
}

void FreeOleString(char* text) noexcept {
  if (text != nullptr) std::free(text - kCountSize);
}

}  // namespace vantrel

extern "C" {

VNTRLK05_TEXT SysAllocStringByteLen(const char* bytes, uint32_t len) {
  return vantrel::AllocOleString(bytes, len);
}

void SysFreeString(VNTRLK05_TEXT text) {
  vantrel::FreeOleString(text);
}

uint32_t SysStringByteLen(VNTRLK05_TEXT text) {
  return vantrel::OleStringByteCount(text);
}

}  // extern "C"
