#include "command_text.h"

#include <unistd.h>

#include <optional>
#include <ostream>
#include <utility>

#include "item_check.h"
#include "translation_in_place.h"

namespace vantrel::cli {
namespace {

// The text that input names; none named at all is a usage error.
ExitStatus ReadGivenText(const TextInput& input, TextBuffer& text, std::ostream& err) {
  if (input.words.empty() && input.file.empty()) {
    err << "vantrel: no text: give TEXT, -f FILE, or - to read standard input\n";
    return ExitStatus::kUsage;
  }
  std::optional<TextBuffer> read = ReadText(input, STDIN_FILENO, err);
  if (!read) return ExitStatus::kFailure;
  text = *std::move(read);
  return ExitStatus::kOk;
}

// Warns about the items that yield no bytes; with strict, they refuse the text.
ExitStatus CheckSilentItems(std::string_view text, bool strict, const char* done,
                            std::ostream& err) {
  const size_t silent = WarnAboutSilentItems(text, err);
  if (strict && silent > 0) {
    err << "vantrel: --strict: " << silent << (silent == 1 ? " item gives" : " items give")
        << " no bytes, so nothing is " << done << "\n";
    return ExitStatus::kUsage;
  }
  return ExitStatus::kOk;
}

}  // namespace

ExitStatus ReadCheckedText(const CommandText& command_text, const char* done, TextBuffer& text,
                           std::ostream& err) {
  if (const ExitStatus status = ReadGivenText(command_text.input, text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  if (command_text.raw) return ExitStatus::kOk;  // an untranslated text has no items
  return CheckSilentItems(text.view(), command_text.strict, done, err);
}

std::string_view BytesOf(TextBuffer& text, bool raw) {
  if (!raw) text.Shorten(TranslateInPlace(text.data(), text.size()));
  return text.view();
}

}  // namespace vantrel::cli
