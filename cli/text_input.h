// Where the text of `send` and `translate` comes from.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

struct TextInput {
  std::vector<std::string> words;  // TEXT arguments; a lone "-" means standard input
  std::string file;                // -f FILE; "-" means standard input
};

// The text's bytes, exactly as given: words joined by single spaces, or a file's or standard
// input's bytes unchanged (a final newline included). Reports an unreadable file on err and
// returns nothing.
std::optional<std::string> ReadText(const TextInput& input, std::istream& standard_input,
                                    std::ostream& err);

}  // namespace vantrel::cli
