#include "translation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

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

// Where a translation reports silent items: the sink, and where the text it works on lies.
struct Reporting {
  SilentItemSink* sink = nullptr;
  size_t offset = 0;               // the place of the text's first byte in the sink's text
  const char* original = nullptr;  // the text's first byte, as given, while the copy changes
  size_t size = 0;
};

// An item normalised aside, so that the item as written is still there to be named when it
// yields nothing. Items longer than this are normalised in a heap block.
constexpr size_t kShortItem = 64;

// Translates a token body, which it uses up, and writes its bytes at out, which may lie in the
// same buffer anywhere before the body; returns how many. In place is safe: before each item, no
// more bytes have been written than body bytes read (every item gives at most as many bytes as it
// has, and an empty one gives one byte for the comma before it), and an item is read in full before
// its bytes are written. With report, each item that gives nothing is reported, placed at
// position + its offset in the body, or at position itself when the body was read again.
size_t TranslateTokenInPlace(char* out, char* body, size_t body_size, const Reporting* report,
                             size_t position, bool read_again) {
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
    } else if (report == nullptr) {
      // The item's bytes are spent once read, so it is normalised where it stands; a body holds
      // no spaces, so its length stays. The lookup reads the item before it writes, and writes
      // forwards.
      NormaliseItem(item, body + begin);
      written += LookupNormalisedItem(item, out + written);
    } else {
      // Normalised aside: an item that yields nothing has written nothing, so it is still
      // there as written to be named.
      char short_item[kShortItem];
      std::string long_item;
      char* normalised = short_item;
      if (item.size() > kShortItem) {
        long_item.resize(item.size());
        normalised = long_item.data();
      }
      const size_t count =
          LookupNormalisedItem({normalised, NormaliseItem(item, normalised)}, out + written);
      if (count == 0) {
        const size_t at = read_again ? position : position + begin;
        report->sink->Silent(item, at, {report->original, report->size}, report->offset);
      }
      written += count;
    }
    if (end == body_size) return written;
    begin = end + 1;
  }
}

// The translation of TranslateText, on text[0, size), reporting silent items when report is
// given. Returns the translated length.
//
// The text is worked on in place as a gap buffer: [0, out) is finished and never searched
// again, [in, size) is still to be searched. A token's bytes are always fewer than the token, so
// those that must be searched again fit just before the end of the token, and the search resumes
// at them. Bytes read again lie in [in, read_again_end) while the search is among them, and
// tokens that start there are placed at the '<' of the token that made them (read_again_origin).
size_t TranslateGap(char* const t, const size_t size, const Reporting* report) {
  size_t out = 0;
  size_t in = 0;
  size_t read_again_end = 0;
  size_t read_again_origin = 0;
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
    const bool read_again = start < read_again_end;
    const size_t origin = read_again ? read_again_origin : start;
    // A token read from the text is placed at its body; one read again, at its origin's '<'.
    const size_t position = report == nullptr ? 0
                            : read_again      ? origin + report->offset
                                              : start + 1 + report->offset;
    // The gap before the token is free: the bytes go there, where most of them stay.
    const size_t count = TranslateTokenInPlace(t + out, t + start + 1, end - start - 1, report,
                                               position, read_again);
    in = end + 1;
    if (std::find(t + out, t + out + count, '<') == t + out + count) {
      // A token starts only at '<', so bytes without one are final as they are.
      out += count;
    } else {
      in -= count;
      MoveBytes(t + in, t + out, count);
      read_again_end = std::max(read_again_end, end + 1);
      read_again_origin = origin;
    }
  }
  return out;
}

}  // namespace

ByteString TranslateToken(std::string_view body) {
  ByteString bytes(body.size() + 1, '\0');
  std::memcpy(bytes.data() + 1, body.data(), body.size());
  bytes.resize(
      TranslateTokenInPlace(bytes.data(), bytes.data() + 1, body.size(), nullptr, 0, false));
  return bytes;
}

ByteString TranslateText(ByteString& text) {
  text.resize(TranslateGap(text.data(), text.size(), nullptr));
  return text;
}

size_t TranslateCopyReporting(char* work, std::string_view original, size_t offset,
                              SilentItemSink& sink) {
  const Reporting report{
      .sink = &sink, .offset = offset, .original = original.data(), .size = original.size()};
  return TranslateGap(work, original.size(), &report);
}

}  // namespace vantrel
