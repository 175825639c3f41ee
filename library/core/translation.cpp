#include "translation.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vantrel {
namespace {

constexpr size_t kShortRun = 16;

constexpr auto kBodyCharacters = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = IsBodyCharacter(static_cast<unsigned char>(c));
  return table;
}();

// Tokens are close together in text written for a display, so short moves and searches are done
// inline; the library calls pay off only on longer runs.
void MoveBytes(char* to, const char* from, size_t count) {
  if (count > kShortRun || to == from) {
    if (to != from) std::memmove(to, from, count);
  } else if (to < from) {
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
  } else {
    for (size_t i = count; i > 0; --i) to[i - 1] = from[i - 1];
  }
}

const char* FindLessThan(const char* from, const char* end) {
  for (const char* stop = from + std::min<size_t>(kShortRun, end - from); from < stop; ++from) {
    if (*from == '<') return from;
  }
  return from == end ? nullptr : static_cast<const char*>(std::memchr(from, '<', end - from));
}

// Translates a token body, which it uses up, and writes its bytes at out, which may lie in the
// same buffer anywhere before the body; returns how many. In place is safe: before each item, no
// more bytes have been written than body bytes read (every item gives at most as many bytes as it
// has, and an empty one gives one byte for the comma before it), and an item is read in full before
// its bytes are written.
size_t TranslateTokenInPlace(char* out, char* body, size_t body_size) {
  size_t written = 0;
  size_t begin = 0;
  while (true) {
    unsigned value = 0;
    bool numeric = true;
    size_t end = begin;
    for (; end < body_size && body[end] != ','; ++end) {
      const auto c = static_cast<unsigned char>(body[end]);
      if (c >= '0' && c <= '9') {
        // The low eight bits of the decimal value, reduced as it is read: no overflow.
        value = (value * 10 + (c - '0')) & 0xFF;
      } else {
        numeric = false;
      }
    }
    const std::string_view item(body + begin, end - begin);
    if (numeric) {
      out[written++] = static_cast<char>(value);
    } else {
      // The item's bytes are spent once read, so it is normalised where it stands; a body holds
      // no spaces, so its length stays. The lookup reads the item before it writes, and writes
      // forwards.
      NormaliseItem(item, body + begin);
      written += LookupNormalisedItem(item, out + written);
    }
    if (end == body_size) return written;
    begin = end + 1;
  }
}

}  // namespace

ByteString TranslateToken(std::string_view body) {
  ByteString bytes(body.size() + 1, '\0');
  std::memcpy(bytes.data() + 1, body.data(), body.size());
  bytes.resize(TranslateTokenInPlace(bytes.data(), bytes.data() + 1, body.size()));
  return bytes;
}

// The text is worked on in place as a gap buffer: [0, out) is finished and never searched
// again, [in, size) is still to be searched. A token's bytes are always fewer than the token, so
// those that must be searched again fit just before the end of the token, and the search resumes
// at them.
ByteString TranslateText(ByteString& text) {
  char* const t = text.data();
  const size_t size = text.size();
  size_t out = 0;
  size_t in = 0;
  auto keep = [&](size_t end) {
    MoveBytes(t + out, t + in, end - in);
    out += end - in;
    in = end;
  };
  while (in < size) {
    const char* less = FindLessThan(t + in, t + size);
    if (less == nullptr) {
      keep(size);
      break;
    }
    const size_t start = static_cast<size_t>(less - t);
    keep(start);
    size_t end = start + 1;
    while (end < size && kBodyCharacters[static_cast<unsigned char>(t[end])]) ++end;
    if (end == start + 1 || end == size || t[end] != '>') {
      // Not a token. The run holds no '<', so no token can start inside it.
      keep(end);
      continue;
    }
    // The gap before the token is free: the bytes go there, where most of them stay.
    const size_t count = TranslateTokenInPlace(t + out, t + start + 1, end - start - 1);
    in = end + 1;
    if (std::find(t + out, t + out + count, '<') == t + out + count) {
      // A token starts only at '<', so bytes without one are final as they are.
      out += count;
    } else {
      in -= count;
      MoveBytes(t + in, t + out, count);
    }
  }
  text.resize(out);
  return text;
}

}  // namespace vantrel
