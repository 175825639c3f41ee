#include "translate.h"

#include <unistd.h>

#include <string_view>

#include "command_text.h"
#include "hex_dump.h"
#include "output.h"

namespace vantrel::cli {
namespace {

// Writes bytes to standard output, as they are or as a hex dump made a part at a time.
ExitStatus WriteBytes(std::string_view bytes, bool hex, std::ostream& err) {
  constexpr size_t kDumpPart = 4096;  // bytes dumped at a time, a multiple of a line's sixteen
  int error = 0;
  if (!hex) {
    error = WriteAll(STDOUT_FILENO, bytes);
  } else {
    std::string dump;
    for (size_t at = 0; at < bytes.size() && error == 0; at += kDumpPart) {
      dump.clear();
      AppendHexDump(dump, bytes.substr(at, kDumpPart), at);
      error = WriteAll(STDOUT_FILENO, dump);
    }
  }
  if (error != 0) {
    ReportOutputFailure(error, err);
    return ExitStatus::kFailure;
  }
  return ExitStatus::kOk;
}

}  // namespace

ExitStatus RunTranslate(const TranslateRequest& request, std::ostream& err) {
  TextBuffer text;
  if (const ExitStatus status = ReadGivenText(request.text.input, text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  if (const ExitStatus status = TranslateChecked(request.text, "written", text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  const std::string_view bytes = text.view();
  const bool hex =
      request.output == "hex" || (request.output.empty() && isatty(STDOUT_FILENO) == 1);
  return WriteBytes(bytes, hex, err);
}

}  // namespace vantrel::cli
