#include "hex_dump.h"

namespace vantrel::cli {
namespace {

constexpr size_t kPerLine = 16;
constexpr char kDigits[] = "0123456789abcdef";

void AppendHexByte(std::string& dump, unsigned char byte) {
  dump += kDigits[byte >> 4];
  dump += kDigits[byte & 0xF];
}

}  // namespace

std::string HexDump(std::string_view bytes) {
  std::string dump;
  AppendHexDump(dump, bytes, 0);
  return dump;
}

void AppendHexDump(std::string& dump, std::string_view bytes, size_t offset) {
  for (size_t start = 0; start < bytes.size(); start += kPerLine) {
    const std::string_view line = bytes.substr(start, kPerLine);
    // Eight hex digits of offset, more only past 4 GiB.
    const size_t at = offset + start;
    int digits = 8;
    while (digits < 16 && (at >> (4 * digits)) != 0) ++digits;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) dump += kDigits[(at >> shift) & 0xF];
    dump += ' ';
    for (size_t i = 0; i < kPerLine; ++i) {
      // An extra space after the eighth byte, as hexdump -C has it.
      if (i == 8) dump += ' ';
      dump += ' ';
      if (i < line.size()) {
        AppendHexByte(dump, static_cast<unsigned char>(line[i]));
      } else {
        dump += "  ";
      }
    }
    dump += "  |";
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      dump += byte >= 0x20 && byte < 0x7F ? c : '.';
    }
    dump += "|\n";
  }
}

}  // namespace vantrel::cli
