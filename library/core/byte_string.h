#pragma once

#include <string>

namespace vantrel {

// Texts are byte strings, one byte per character of the ANSI code page. Zero bytes are data.
using ByteString = std::string;

}  // namespace vantrel
