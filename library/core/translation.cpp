#include "translation.h"

#include <cstring>

namespace vantrel {
namespace {

bool IsNumericItem(std::string_view item) {
  return item.find_first_not_of("0123456789") == std::string_view::npos;
}

// The low eight bits of a decimal value of any length, reduced as it is read so that no
// overflow can happen. An empty item is 0.
char LowByteOfDecimal(std::string_view digits) {
  unsigned value = 0;
  for (char d : digits) value = (value * 10 + static_cast<unsigned>(d - '0')) & 0xFF;
  return static_cast<char>(value);
}

}  // namespace

ByteString TranslateToken(std::string_view body) {
  ByteString bytes;
  size_t begin = 0;
  while (true) {
    const size_t comma = body.find(',', begin);
    const std::string_view item = body.substr(begin, comma - begin);
    if (IsNumericItem(item)) {
      bytes.push_back(LowByteOfDecimal(item));
    } else {
      ByteString name(item);
      bytes += LookupCodeName(name);
    }
    if (comma == std::string_view::npos) return bytes;
    begin = comma + 1;
  }
}

// The text is worked on in place as a gap buffer: [0, out) is finished and never searched
// again, [in, size) is still to be searched. A token's bytes are always fewer than the token,
// so they are written back just before the end of the token, and the search resumes at them.
ByteString TranslateText(ByteString& text) {
  char* const t = text.data();
  const size_t size = text.size();
  size_t out = 0;
  size_t in = 0;
  auto keep = [&](size_t end) {
    if (out != in) std::memmove(t + out, t + in, end - in);
    out += end - in;
    in = end;
  };
  while (in < size) {
    const void* less = std::memchr(t + in, '<', size - in);
    if (less == nullptr) {
      keep(size);
      break;
    }
    const size_t start = static_cast<size_t>(static_cast<const char*>(less) - t);
    keep(start);
    size_t end = start + 1;
    while (end < size && IsBodyCharacter(static_cast<unsigned char>(t[end]))) ++end;
    if (end == start + 1 || end == size || t[end] != '>') {
      // Not a token. The run holds no '<', so no token can start inside it.
      keep(end);
      continue;
    }
    const ByteString bytes = TranslateToken(std::string_view(t + start + 1, end - start - 1));
    in = end + 1 - bytes.size();
    std::memcpy(t + in, bytes.data(), bytes.size());
  }
  text.resize(out);
  return text;
}

}  // namespace vantrel
