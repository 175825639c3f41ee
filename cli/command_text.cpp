#include "command_text.h"

#include <unistd.h>

#include <optional>
#include <ostream>
#include <utility>

#include "item_check.h"
#include "translation_in_place.h"

namespace vantrel::cli {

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

ExitStatus RefuseSilentItems(size_t silent, const char* done, std::ostream& err) {
  err << "vantrel: --strict: " << silent << (silent == 1 ? " item gives" : " items give")
      << " no bytes, so nothing is " << done << "\n";
  return ExitStatus::kUsage;
}

ExitStatus TranslateChecked(const CommandText& command_text, const char* done, TextBuffer& text,
                            std::ostream& err) {
  if (command_text.raw) return ExitStatus::kOk;  // an untranslated text has no items
  SilentItemWarnings warnings(err);
  text.Shorten(TranslateInPlace(text.data(), text.size(), warnings));
  const size_t silent = warnings.Finish();
  // A strict text is refused whole: the translation in place has spent it, but nothing of it
  // has been used.
  if (command_text.strict && silent > 0) return RefuseSilentItems(silent, done, err);
  return ExitStatus::kOk;
}

}  // namespace vantrel::cli
