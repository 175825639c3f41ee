// The bytes a send would write, shown for people.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::cli {

// Sixteen bytes a line: the offset, the bytes in hex, and the printable ones beside them
// (a dot for the rest). An empty input gives an empty dump.
// Example: "00000000  0c 48 69 0d 0a                                    |.Hi..|\n"
std::string HexDump(std::string_view bytes);

// Appends the dump of bytes to dump, numbering them from offset. A long dump is made in parts
// of a multiple of sixteen bytes, each with the offset of its first byte, so that it never has
// to be held whole.
void AppendHexDump(std::string& dump, std::string_view bytes, size_t offset);

}  // namespace vantrel::cli
