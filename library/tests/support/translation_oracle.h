// A plain transcription of the translation's rebuild loop, quadratic and obviously right,
// against which the real translation is checked.
#pragma once

#include "byte_string.h"

namespace vantrel::oracle {

ByteString TranslateText(ByteString text);

}  // namespace vantrel::oracle
