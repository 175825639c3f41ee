#include "hex_dump.h"

#include <cstdio>

namespace vantrel::cli {

std::string HexDump(std::string_view bytes) {
  constexpr size_t kPerLine = 16;
  std::string dump;
  for (size_t offset = 0; offset < bytes.size(); offset += kPerLine) {
    const std::string_view line = bytes.substr(offset, kPerLine);
    char field[32];
    std::snprintf(field, sizeof field, "%08zx ", offset);
    dump += field;
    for (size_t i = 0; i < kPerLine; ++i) {
      // An extra space after the eighth byte, as hexdump -C has it.
      if (i == 8) dump += ' ';
      if (i < line.size()) {
        std::snprintf(field, sizeof field, " %02x", static_cast<unsigned char>(line[i]));
        dump += field;
      } else {
        dump += "   ";
      }
    }
    dump += "  |";
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      dump += byte >= 0x20 && byte < 0x7F ? c : '.';
    }
    dump += "|\n";
  }
  return dump;
}

}  // namespace vantrel::cli
