// The options of vantrelw. The program answers --help and --version before it opens a window, so
// that they need no display; Qt takes its own options (-platform, -style, ...) when the
// application starts, and anything left after that is refused.
#pragma once

#include <optional>
#include <ostream>

namespace vantrel::app {

// Answers -h/--help and -V/--version on out when argv holds one of them (the first one found
// counts), and returns the program's exit status then; nothing for any other command line.
std::optional<int> AnswerInformationOptions(int argc, const char* const* argv, std::ostream& out);

// The status for the arguments that Qt left in argv (argv[0], the program, aside): 0 for none,
// otherwise 2 after a message on err that names the first of them.
int RefuseLeftoverArguments(int argc, const char* const* argv, std::ostream& err);

}  // namespace vantrel::app
