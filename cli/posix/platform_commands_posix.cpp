// The subcommands that only Linux has: the virtual display, a module on a pseudo-terminal, and
// the bridge that serves displays to an MQTT broker.
#include "bridge/bridge.h"
#include "commands.h"
#include "display_program.h"

namespace vantrel::cli {

void AddPlatformCommands(CLI::App& app) {
  vantrel::display::AddDisplayCommand(app);
  bridge::AddBridgeCommand(app);
}

}  // namespace vantrel::cli
