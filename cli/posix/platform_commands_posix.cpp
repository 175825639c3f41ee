// The subcommands that only Linux has: the virtual display, a module on a pseudo-terminal.
#include "commands.h"
#include "display_program.h"

namespace vantrel::cli {

void AddPlatformCommands(CLI::App& app) {
  vantrel::display::AddDisplayCommand(app);
}

}  // namespace vantrel::cli
