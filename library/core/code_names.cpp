#include "code_names.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

using namespace std::string_view_literals;

constexpr unsigned char kOffsetBase = 64;  // the control-letter form and the offset-number form

// Names are tested in this order. All are distinct, at least two bytes long, and none begins
// with '_' or '\', so the special forms hide none of them.
constexpr std::array<CodeName, 116> kCodeNames{{
    // ASCII control characters.
    {"NUL", "\x00"sv}, {"SOH", "\x01"}, {"STX", "\x02"}, {"ETX", "\x03"},
    {"EOT", "\x04"}, {"ENQ", "\x05"}, {"ACK", "\x06"}, {"BEL", "\x07"},
    {"BS", "\x08"}, {"HT", "\x09"}, {"LF", "\x0A"}, {"VT", "\x0B"},
    {"FF", "\x0C"}, {"CR", "\x0D"}, {"SO", "\x0E"}, {"SI", "\x0F"},
    {"DLE", "\x10"}, {"DC1", "\x11"}, {"DC2", "\x12"}, {"DC3", "\x13"},
    {"DC4", "\x14"}, {"NAK", "\x15"}, {"SYN", "\x16"}, {"ETB", "\x17"},
    {"CAN", "\x18"}, {"EM", "\x19"}, {"SUB", "\x1A"}, {"ESC", "\x1B"},
    {"FS", "\x1C"}, {"GS", "\x1D"}, {"RS", "\x1E"}, {"US", "\x1F"},
    // Single-byte commands of serial character displays.
    {"NULL", "\x00"sv}, {"HOME", "\x01"}, {"BIG_BEGIN", "\x02"}, {"BIG_END", "\x03"},
    {"NO_CURSOR", "\x04"}, {"UL_CURSOR", "\x05"}, {"BK_CURSOR", "\x06"}, {"BELL", "\x07"},
    {"BACKSPACE", "\x08"}, {"TAB", "\x09"}, {"LINEFEED", "\x0A"}, {"VTAB", "\x0B"},
    {"CLS", "\x0C"}, {"CLEAR", "\x0C"}, {"CLEAR_SCREEN", "\x0C"}, {"RETURN", "\x0D"},
    {"BL_ON", "\x0E"}, {"BL_OFF", "\x0F"}, {"BACKLIGHT_ON", "\x0E"}, {"BACKLIGHT_OFF", "\x0F"},
    {"VFD_ON", "\x0E"}, {"VFD_OFF", "\x0F"}, {"POSITION", "\x10"}, {"CLR_COL", "\x11"},
    {"RIGHT_ALIGN", "\x12"},
    // Escape commands of serial graphic displays: ESC, a command letter, perhaps a mode byte.
    {"EEPROM_TO_SCREEN", "\x1B" "E"}, {"DEFINE_CHAR", "\x1B" "D"},
    {"SET_ADDRESS", "\x1B" "A"}, {"WRITE_BYTE", "\x1B" "B"},
    {"CLEAR_TO_BYTE", "\x1B" "C"}, {"DOWNLOAD_GRAPHIC", "\x1B" "DG"},
    {"SET_FONT", "\x1B" "F"}, {"SET_INK", "\x1B" "I"},
    {"LINE", "\x1B" "L"}, {"LINE_TO", "\x1B" "T"},
    {"MODE_OR", "\x1B" "M@"}, {"MODE_XOR", "\x1B" "MA"},
    {"OVERLAY_OR", "\x1B" "O@"}, {"OVERLAY_XOR", "\x1B" "OA"}, {"OVERLAY_AND", "\x1B" "OB"},
    {"POINT", "\x1B" "P"},
    {"REVERSE_NONE", "\x1B" "R@"}, {"REVERSE_GRAPHICS", "\x1B" "RA"},
    {"REVERSE_TEXT", "\x1B" "RB"}, {"REVERSE_BOTH", "\x1B" "RC"},
    {"LAYERS_BOTH_ON", "\x1B" "Y@"}, {"LAYERS_GRAPHICS_OFF", "\x1B" "YA"},
    {"LAYERS_TEXT_OFF", "\x1B" "YB"}, {"LAYERS_BOTH_OFF", "\x1B" "YC"},
    {"TRANSFER_TO_EE", "\x1B" "X"},
    {"ZAP_GRAPHICS_SETTINGS", "\x1B" "ZA"}, {"ZAP_TEXT_SETTINGS", "\x1B" "ZB"},
    {"ZAP_BOTH_SETTINGS", "\x1B" "ZC"},
    {"REVERSE_LINES", "\x1B" "R"},
    // HD44780 instructions after the instruction prefix 254, for two device families that do
    // not differ in any byte.
    {"QDA_CLS", "\xFE\x01\xFE\x80"}, {"QDB_CLS", "\xFE\x01\xFE\x80"},
    {"QDA_HOME", "\xFE\x02"}, {"QDB_HOME", "\xFE\x02"},
    {"QDA_BLANK", "\xFE\x08"}, {"QDB_BLANK", "\xFE\x08"},
    {"QDA_NO_CURSOR", "\xFE\x0C"}, {"QDB_NO_CURSOR", "\xFE\x0C"},
    {"QDA_BLOCK_CURSOR", "\xFE\x0D"}, {"QDB_BLOCK_CURSOR", "\xFE\x0D"},
    {"QDA_UL_CURSOR", "\xFE\x0E"}, {"QDB_UL_CURSOR", "\xFE\x0E"},
    {"QDA_MOVE_LEFT", "\xFE\x10"}, {"QDB_MOVE_LEFT", "\xFE\x10"},
    {"QDA_MOVE_RIGHT", "\xFE\x14"}, {"QDB_MOVE_RIGHT", "\xFE\x14"},
    {"QDA_SCROLL_LEFT", "\xFE\x18"}, {"QDB_SCROLL_LEFT", "\xFE\x18"},
    {"QDA_SCROLL_RIGHT", "\xFE\x1C"}, {"QDB_SCROLL_RIGHT", "\xFE\x1C"},
    {"QDA_PREFIX", "\xFE"}, {"QDB_PREFIX", "\xFE"},
    {"QDA_LINE1", "\xFE\x80"}, {"QDB_LINE1", "\xFE\x80"},
    {"QDA_LINE2", "\xFE\xC0"}, {"QDB_LINE2", "\xFE\xC0"},
    {"QDA_LINE3", "\xFE\x94"}, {"QDB_LINE3", "\xFE\x94"},
    {"QDA_LINE4", "\xFE\xD4"}, {"QDB_LINE4", "\xFE\xD4"},
}};

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Upper case of a byte: ASCII letters, and the seven lower-case letters of code page 437 that
// have an upper-case twin there.
constexpr unsigned char UpperCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - ('a' - 'A'));
  switch (c) {
    case 132: return 142;  // a umlaut
    case 148: return 153;  // o umlaut
    case 129: return 154;  // u umlaut
    case 130: return 144;  // e acute
    case 164: return 165;  // n tilde
    case 134: return 143;  // a ring
    case 135: return 128;  // c cedilla
    default: return c;
  }
}

void Normalise(ByteString& item) {
  const auto first = item.find_first_not_of(' ');
  if (first == ByteString::npos) {
    item.clear();
    return;
  }
  item.erase(item.find_last_not_of(' ') + 1);
  item.erase(0, first);
  for (char& c : item) c = static_cast<char>(UpperCase(static_cast<unsigned char>(c)));
}

std::string_view Trim(std::string_view s, std::string_view set) {
  const auto first = s.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(set) - first + 1);
}

// "_n": one byte, 64 + n. Only digits and underscores may stand in the item.
ByteString OffsetNumber(std::string_view item) {
  if (item.find_first_not_of("0123456789_") != std::string_view::npos) return {};
  const std::string_view rest = Trim(item, "_");
  // Only the low eight bits matter, so the value is reduced as it is read and cannot overflow.
  unsigned n = 0;
  for (size_t i = 0; i < rest.size() && IsDigit(rest[i]); ++i) n = (n * 10 + (rest[i] - '0')) & 0xFF;
  return ByteString(1, static_cast<char>((kOffsetBase + n) & 0xFF));
}

}  // namespace

std::span<const CodeName> CodeNameTable() { return kCodeNames; }

ByteString LookupCodeName(ByteString& item) {
  Normalise(item);
  if (item.size() == 1) {
    const auto c = static_cast<unsigned char>(item[0]);
    if (c >= kOffsetBase && c <= '_') return ByteString(1, static_cast<char>(c - kOffsetBase));
  }
  if (!item.empty() && item[0] == '_') return OffsetNumber(item);
  if (!item.empty() && item[0] == '\\') return ByteString(Trim(item, " \\"));
  const auto match = std::ranges::find(kCodeNames, std::string_view(item), &CodeName::name);
  return match == kCodeNames.end() ? ByteString() : ByteString(match->bytes);
}

}  // namespace vantrel
