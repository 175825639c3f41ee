// Windows has no subcommand of its own: the virtual display stays a Linux program.
#include "commands.h"

namespace vantrel::cli {

void AddPlatformCommands(CLI::App&) {}

}  // namespace vantrel::cli
