#include "code_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vantrel {
namespace {

using namespace std::string_view_literals;

constexpr unsigned char kOffsetBase = 64;  // the control-letter form and the offset-number form

// Names are tested in this order. All are distinct, at least two bytes long, and none begins
// with '_' or '\', so the special forms hide none of them.
constexpr std::array<CodeName, 116> kCodeNames{{
    // ASCII control characters.
    {"NUL", "\x00"sv},
    {"SOH", "\x01"},
    {"STX", "\x02"},
    {"ETX", "\x03"},
    {"EOT", "\x04"},
    {"ENQ", "\x05"},
    {"ACK", "\x06"},
    {"BEL", "\x07"},
    {"BS", "\x08"},
    {"HT", "\x09"},
    {"LF", "\x0A"},
    {"VT", "\x0B"},
    {"FF", "\x0C"},
    {"CR", "\x0D"},
    {"SO", "\x0E"},
    {"SI", "\x0F"},
    {"DLE", "\x10"},
    {"DC1", "\x11"},
    {"DC2", "\x12"},
    {"DC3", "\x13"},
    {"DC4", "\x14"},
    {"NAK", "\x15"},
    {"SYN", "\x16"},
    {"ETB", "\x17"},
    {"CAN", "\x18"},
    {"EM", "\x19"},
    {"SUB", "\x1A"},
    {"ESC", "\x1B"},
    {"FS", "\x1C"},
    {"GS", "\x1D"},
    {"RS", "\x1E"},
    {"US", "\x1F"},
    // Single-byte commands of serial character displays.
    {"NULL", "\x00"sv},
    {"HOME", "\x01"},
    {"BIG_BEGIN", "\x02"},
    {"BIG_END", "\x03"},
    {"NO_CURSOR", "\x04"},
    {"UL_CURSOR", "\x05"},
    {"BK_CURSOR", "\x06"},
    {"BELL", "\x07"},
    {"BACKSPACE", "\x08"},
    {"TAB", "\x09"},
    {"LINEFEED", "\x0A"},
    {"VTAB", "\x0B"},
    {"CLS", "\x0C"},
    {"CLEAR", "\x0C"},
    {"CLEAR_SCREEN", "\x0C"},
    {"RETURN", "\x0D"},
    {"BL_ON", "\x0E"},
    {"BL_OFF", "\x0F"},
    {"BACKLIGHT_ON", "\x0E"},
    {"BACKLIGHT_OFF", "\x0F"},
    {"VFD_ON", "\x0E"},
    {"VFD_OFF", "\x0F"},
    {"POSITION", "\x10"},
    {"CLR_COL", "\x11"},
    {"RIGHT_ALIGN", "\x12"},
    // Escape commands of serial graphic displays: ESC, a command letter, perhaps a mode byte.
    {"EEPROM_TO_SCREEN",
     "\x1B"
     "E"},
    {"DEFINE_CHAR",
     "\x1B"
     "D"},
    {"SET_ADDRESS",
     "\x1B"
     "A"},
    {"WRITE_BYTE",
     "\x1B"
     "B"},
    {"CLEAR_TO_BYTE",
     "\x1B"
     "C"},
    {"DOWNLOAD_GRAPHIC",
     "\x1B"
     "DG"},
    {"SET_FONT",
     "\x1B"
     "F"},
    {"SET_INK",
     "\x1B"
     "I"},
    {"LINE",
     "\x1B"
     "L"},
    {"LINE_TO",
     "\x1B"
     "T"},
    {"MODE_OR",
     "\x1B"
     "M@"},
    {"MODE_XOR",
     "\x1B"
     "MA"},
    {"OVERLAY_OR",
     "\x1B"
     "O@"},
    {"OVERLAY_XOR",
     "\x1B"
     "OA"},
    {"OVERLAY_AND",
     "\x1B"
     "OB"},
    {"POINT",
     "\x1B"
     "P"},
    {"REVERSE_NONE",
     "\x1B"
     "R@"},
    {"REVERSE_GRAPHICS",
     "\x1B"
     "RA"},
    {"REVERSE_TEXT",
     "\x1B"
     "RB"},
    {"REVERSE_BOTH",
     "\x1B"
     "RC"},
    {"LAYERS_BOTH_ON",
     "\x1B"
     "Y@"},
    {"LAYERS_GRAPHICS_OFF",
     "\x1B"
     "YA"},
    {"LAYERS_TEXT_OFF",
     "\x1B"
     "YB"},
    {"LAYERS_BOTH_OFF",
     "\x1B"
     "YC"},
    {"TRANSFER_TO_EE",
     "\x1B"
     "X"},
    {"ZAP_GRAPHICS_SETTINGS",
     "\x1B"
     "ZA"},
    {"ZAP_TEXT_SETTINGS",
     "\x1B"
     "ZB"},
    {"ZAP_BOTH_SETTINGS",
     "\x1B"
     "ZC"},
    {"REVERSE_LINES",
     "\x1B"
     "R"},
    // HD44780 instructions after the instruction prefix 254, for two device families that do
    // not differ in any byte.
    {"QDA_CLS", "\xFE\x01\xFE\x80"},
    {"QDB_CLS", "\xFE\x01\xFE\x80"},
    {"QDA_HOME", "\xFE\x02"},
    {"QDB_HOME", "\xFE\x02"},
    {"QDA_BLANK", "\xFE\x08"},
    {"QDB_BLANK", "\xFE\x08"},
    {"QDA_NO_CURSOR", "\xFE\x0C"},
    {"QDB_NO_CURSOR", "\xFE\x0C"},
    {"QDA_BLOCK_CURSOR", "\xFE\x0D"},
    {"QDB_BLOCK_CURSOR", "\xFE\x0D"},
    {"QDA_UL_CURSOR", "\xFE\x0E"},
    {"QDB_UL_CURSOR", "\xFE\x0E"},
    {"QDA_MOVE_LEFT", "\xFE\x10"},
    {"QDB_MOVE_LEFT", "\xFE\x10"},
    {"QDA_MOVE_RIGHT", "\xFE\x14"},
    {"QDB_MOVE_RIGHT", "\xFE\x14"},
    {"QDA_SCROLL_LEFT", "\xFE\x18"},
    {"QDB_SCROLL_LEFT", "\xFE\x18"},
    {"QDA_SCROLL_RIGHT", "\xFE\x1C"},
    {"QDB_SCROLL_RIGHT", "\xFE\x1C"},
    {"QDA_PREFIX", "\xFE"},
    {"QDB_PREFIX", "\xFE"},
    {"QDA_LINE1", "\xFE\x80"},
    {"QDB_LINE1", "\xFE\x80"},
    {"QDA_LINE2", "\xFE\xC0"},
    {"QDB_LINE2", "\xFE\xC0"},
    {"QDA_LINE3", "\xFE\x94"},
    {"QDB_LINE3", "\xFE\x94"},
    {"QDA_LINE4", "\xFE\xD4"},
    {"QDB_LINE4", "\xFE\xD4"},
}};

constexpr bool IsDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Upper case of a byte: ASCII letters, and the seven lower-case letters of code page 437 that
// have an upper-case twin there.
constexpr unsigned char UpperCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - ('a' - 'A'));
  switch (c) {
    case 132:
      return 142;  // a umlaut
    case 148:
      return 153;  // o umlaut
    case 129:
      return 154;  // u umlaut
    case 130:
      return 144;  // e acute
    case 164:
      return 165;  // n tilde
    case 134:
      return 143;  // a ring
    case 135:
      return 128;  // c cedilla
    default:
      return c;
  }
}

// A small open-addressed index over the table, built at compile time, so that a lookup costs
// one hash and usually one comparison. Names are distinct, so it finds what the ordered search
// would.
constexpr size_t kIndexSize = 512;

// Length and three of the bytes tell the names apart well enough for a handful of probes.
constexpr uint32_t HashName(std::string_view name) {
  if (name.empty()) return 0;
  const auto at = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(name[i]));
  };
  return static_cast<uint32_t>(name.size()) * 97 + at(0) * 31 + at(name.size() - 1) * 7 +
         at(name.size() / 2) * 131;
}

// Each slot holds a copy of its name and bytes, so that a lookup reads one slot and nothing else.
constexpr size_t kLongestName = 21;

struct Slot {
  uint8_t name_size = 0;  // 0 for an empty slot
  uint8_t byte_count = 0;
  char name[kLongestName] = {};
  char bytes[4] = {};
};

constexpr std::array<Slot, kIndexSize> BuildIndex() {
  std::array<Slot, kIndexSize> index{};
  for (const CodeName& entry : kCodeNames) {
    size_t at = HashName(entry.name) % kIndexSize;
    while (index[at].name_size != 0) at = (at + 1) % kIndexSize;
    Slot& slot = index[at];
    slot.name_size = static_cast<uint8_t>(entry.name.size());
    slot.byte_count = static_cast<uint8_t>(entry.bytes.size());
    for (size_t k = 0; k < entry.name.size(); ++k) slot.name[k] = entry.name[k];
    for (size_t k = 0; k < entry.bytes.size(); ++k) slot.bytes[k] = entry.bytes[k];
  }
  return index;
}

constexpr std::array<Slot, kIndexSize> kIndex = BuildIndex();
static_assert(std::ranges::all_of(kCodeNames, [](const CodeName& entry) {
  return entry.name.size() >= 2 && entry.name.size() <= kLongestName && entry.bytes.size() <= 4;
}));

const Slot* FindName(std::string_view name) {
  if (name.size() > kLongestName) return nullptr;
  for (size_t at = HashName(name) % kIndexSize; kIndex[at].name_size != 0;
       at = (at + 1) % kIndexSize) {
    const Slot& slot = kIndex[at];
    if (slot.name_size != name.size()) continue;
    size_t k = 0;
    while (k < name.size() && slot.name[k] == name[k]) ++k;
    if (k == name.size()) return &slot;
  }
  return nullptr;
}

template <typename InSet>
std::string_view Trim(std::string_view s, InSet in_set) {
  size_t first = 0;
  size_t last = s.size();
  while (first < last && in_set(s[first])) ++first;
  while (last > first && in_set(s[last - 1])) --last;
  return s.substr(first, last - first);
}

constexpr bool IsSpace(char c) {
  return c == ' ';
}

// Forwards, since out may lie before bytes in the same buffer.
size_t Put(std::string_view bytes, char* out) {
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = bytes[i];
  return bytes.size();
}

size_t PutByte(unsigned value, char* out) {
  *out = static_cast<char>(value & 0xFF);
  return 1;
}

// "_n": one byte, 64 + n. Only digits and underscores may stand in the item.
size_t OffsetNumber(std::string_view item, char* out) {
  if (item.find_first_not_of("0123456789_") != std::string_view::npos) return 0;
  const std::string_view rest = Trim(item, [](char c) { return c == '_'; });
  // Only the low eight bits matter, so the value is reduced as it is read and cannot overflow.
  unsigned n = 0;
  for (size_t i = 0; i < rest.size() && IsDigit(rest[i]); ++i)
    n = (n * 10 + (rest[i] - '0')) & 0xFF;
  return PutByte(kOffsetBase + n, out);
}

}  // namespace

std::span<const CodeName> CodeNameTable() {
  return kCodeNames;
}

size_t NormaliseItem(std::string_view item, char* out) {
  const std::string_view trimmed = Trim(item, IsSpace);
  for (size_t i = 0; i < trimmed.size(); ++i) {
    out[i] = static_cast<char>(UpperCase(static_cast<unsigned char>(trimmed[i])));
  }
  return trimmed.size();
}

size_t LookupNormalisedItem(std::string_view item, char* out) {
  if (item.size() == 1) {
    const auto c = static_cast<unsigned char>(item[0]);
    if (c >= kOffsetBase && c <= '_') return PutByte(c - kOffsetBase, out);
  }
  if (!item.empty() && item[0] == '_') return OffsetNumber(item, out);
  if (!item.empty() && item[0] == '\\')
    return Put(Trim(item, [](char c) { return c == ' ' || c == '\\'; }), out);
  const Slot* match = FindName(item);
  return match == nullptr ? 0 : Put(std::string_view(match->bytes, match->byte_count), out);
}

ByteString LookupCodeName(ByteString& item) {
  item.resize(NormaliseItem(item, item.data()));
  ByteString bytes(item.size(), '\0');
  bytes.resize(LookupNormalisedItem(item, bytes.data()));
  return bytes;
}

}  // namespace vantrel
