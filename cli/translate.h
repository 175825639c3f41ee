// The translate verb: the bytes that send would write for a text, shown on standard output
// rather than written to a port.
#pragma once

#include <iosfwd>
#include <string>

#include "command_text.h"

namespace vantrel::cli {

// What `vantrel translate` is asked to do, as its options give it.
struct TranslateRequest {
  CommandText text;
  // "hex" for a hex dump, "raw" for the bytes themselves; empty: hex when standard output is a
  // terminal, raw otherwise.
  std::string output;
};

// Writes the bytes of the request's text to standard output. Failures, of the input or of
// standard output, are reported on err. Returns the exit status.
ExitStatus RunTranslate(const TranslateRequest& request, std::ostream& err);

}  // namespace vantrel::cli
