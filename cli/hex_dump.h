// The bytes a send would write, shown for people.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::cli {

// Sixteen bytes a line: the offset, the bytes in hex, and the printable ones beside them
// (a dot for the rest). An empty input gives an empty dump.
// Example: "00000000  0c 48 69 0d 0a                                    |.Hi..|\n"
std::string HexDump(std::string_view bytes);

}  // namespace vantrel::cli
