#include "command_line.h"

#include <string_view>

#include "line_rules.h"
#include "vantrel_version.h"
#include "vntrlk05.h"

namespace vantrel::app {
namespace {

void PrintHelp(std::ostream& out) {
  out << "Usage: vantrelw [-h | --help] [-V | --version] [Qt options]\n"
         "\n"
         "Opens the Vantrel window: choose a baud rate and a port, type the text for the\n"
         "display and press Send. Code names and numbers go in angle brackets: <CLS>,\n"
         "<13,10>.\n"
         "\n"
         "Port COMn (n from "
      << PortNumbersText() << ") is the device, or the rfc2217:// or tcp:// address,\n"
      << "that the environment variable " << kPortVariablePrefix
      << "n names, otherwise /dev/ttyS<n-1>; the\n"
         "system console is not used unless the variable names it. A port's button shows\n"
         "its device when the pointer rests on it. A port that does not open is reported\n"
         "in a message box, and why on standard error.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the versions and exit\n"
         "Qt's own options, such as -platform offscreen or -style fusion, are taken too.\n";
}

void PrintVersion(std::ostream& out) {
  VNTRLK05_TEXT text = SER_VERSINFO();
  const std::string_view library_text(text == nullptr ? "" : text, SysStringByteLen(text));
  out << "vantrelw " VANTREL_VERSION
         " (the version of Vantrel and of its packages)\n"
         "window caption \"" VANTREL_FORM_CAPTION
         "\", message box title \"" VANTREL_APPLICATION_TITLE
         "\"\n"
         "library " VNTRLK05_LIBRARY_FILE ", file version " VNTRLK05_LIBRARY_VERSION
         "\n"
         "library version text: "
      << library_text << "\n";
  SysFreeString(text);
}

}  // namespace

std::optional<int> AnswerInformationOptions(int argc, const char* const* argv, std::ostream& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      PrintHelp(out);
      return 0;
    }
    if (argument == "-V" || argument == "--version") {
      PrintVersion(out);
      return 0;
    }
  }
  return std::nullopt;
}

int RefuseLeftoverArguments(int argc, const char* const* argv, std::ostream& err) {
  if (argc < 2) return 0;
  const std::string_view argument = argv[1];
  if (argument.starts_with('-')) {
    err << "vantrelw: unknown option " << argument << "; see vantrelw --help\n";
  } else {
    err << "vantrelw: unexpected argument " << argument << "; see vantrelw --help\n";
  }
  return 2;
}

}  // namespace vantrel::app
