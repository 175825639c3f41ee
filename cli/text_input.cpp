#include "text_input.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>

namespace vantrel::cli {
namespace {

std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::string> ReadText(const TextInput& input, std::istream& standard_input,
                                    std::ostream& err) {
  const bool from_stdin =
      input.file == "-" || (input.file.empty() && input.words.size() == 1 && input.words[0] == "-");
  if (from_stdin) return ReadAll(standard_input);
  if (!input.file.empty()) {
    std::ifstream file(input.file, std::ios::binary);
    if (!file) {
      err << "vantrel: " << input.file << ": cannot read: " << std::strerror(errno) << "\n";
      return std::nullopt;
    }
    return ReadAll(file);
  }
  std::string text;
  for (const std::string& word : input.words) {
    if (&word != &input.words.front()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace vantrel::cli
