// A plain transcription of the translation's rebuild loop, quadratic and obviously right,
// against which the real translation is checked.
#pragma once

#include <cstddef>
#include <random>

#include "byte_string.h"

namespace vantrel::oracle {

ByteString TranslateText(ByteString text);

// A text of at least length bytes, rich in the bytes that make, break and rescan tokens.
ByteString RandomText(std::mt19937& random, size_t length);

}  // namespace vantrel::oracle
