// Translates a text with codes and prints the bytes it becomes, as a hex dump.
#include <cstdio>
#include <string>

#include "translation.h"

int main(int argc, char** argv) {
  vantrel::ByteString text;
  // Arguments are joined with single spaces, so a text that the shell split into words comes back
  // as one.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  std::printf("text:  %s\n", text.c_str());
  const vantrel::ByteString bytes = vantrel::TranslateText(text);
  std::printf("bytes: %zu\n", bytes.size());
  for (size_t row = 0; row < bytes.size(); row += 16) {
    std::printf("%08zx ", row);
    std::string printable;
    // A short last row is padded with three spaces per missing byte, so that its printable column
    // lines up with the rows above it.
    for (size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::printf(" %02x", c);
        printable += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
      } else {
        std::printf("   ");
      }
    }
    std::printf("  |%s|\n", printable.c_str());
  }
  return 0;
}
