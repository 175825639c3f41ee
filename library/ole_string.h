// The OLE-style strings that cross the library's boundary: a pointer to the first byte, the
// byte count in the 4 bytes before it, a zero byte after the last. A null pointer is empty.
#pragma once

#include <cstdint>

namespace vantrel {

// A new string holding count bytes copied from bytes; a null pointer when memory is short.
// On Windows these are the system's strings (oleaut32), elsewhere the library's own.
char* AllocOleString(const char* bytes, uint32_t count) noexcept;
// Releases a string from AllocOleString, or one the caller got from the same allocator.
void FreeOleString(char* text) noexcept;

// The byte count of a string, read from its layout, so that a buffer a caller laid out with
// an allocator of its own is read as well; 0 for a null pointer.
inline uint32_t OleStringByteCount(const char* text) noexcept {
  if (text == nullptr) return 0;
  const auto* count = reinterpret_cast<const unsigned char*>(text) - 4;
  return static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
         static_cast<uint32_t>(count[2]) << 16 | static_cast<uint32_t>(count[3]) << 24;
}

}  // namespace vantrel
