// OLE-style strings for the tests: made with the library's allocator, or laid out by the test
// itself as a caller with an allocator of its own would.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "loaded_library.h"

namespace vantrel::abi_test {

// The bytes of a string, by its count; empty for a null pointer.
inline std::string BytesOf(const char* text) {
  if (text == nullptr) return {};
  const auto* count = reinterpret_cast<const unsigned char*>(text) - 4;
  const uint32_t n = count[0] | count[1] << 8 | count[2] << 16 | uint32_t{count[3]} << 24;
  return std::string(text, n);
}

// A string from the allocator that the library's strings come from, released at scope end.
// The variable may be handed to SER_SEND, which replaces it.
class OwnedText {
 public:
  explicit OwnedText(std::string_view bytes)
      : text_(bytes.empty()
                  ? nullptr
                  : Library().alloc_string(bytes.data(), static_cast<uint32_t>(bytes.size()))) {}
  ~OwnedText() { Library().free_string(text_); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;

  VNTRLK05_TEXT* variable() { return &text_; }
  VNTRLK05_TEXT get() const { return text_; }

 private:
  VNTRLK05_TEXT text_;
};

// A text in a buffer of the caller's own: count, bytes, zero byte. Only ever read by the library.
class CallerText {
 public:
  explicit CallerText(std::string_view bytes) : buffer_(4 + bytes.size() + 1, '\0') {
    const auto n = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) buffer_[i] = static_cast<char>(n >> (8 * i));
    std::memcpy(buffer_.data() + 4, bytes.data(), bytes.size());
  }
  const char* get() const { return buffer_.data() + 4; }
  const std::vector<char>& layout() const { return buffer_; }

 private:
  std::vector<char> buffer_;
};

}  // namespace vantrel::abi_test
