// The dot patterns of the module's character generator.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vantrel::display {

// Eight rows of five dots, top row first, the leftmost dot in bit 4. The eighth row is left
// empty for the underline cursor, as on the module.
using DotRows = std::array<uint8_t, 8>;

// The built-in pattern of a character 32..126, or nothing for other codes.
std::optional<DotRows> BuiltInGlyph(uint8_t code);

}  // namespace vantrel::display
