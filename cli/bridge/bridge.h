// `vantrel bridge`: the displays of this host, driven from an MQTT broker. Linux only, as the
// virtual display: the Windows program has no such subcommand.
#pragma once

#include <iosfwd>

#include "bridge_options.h"
#include "exit_status.h"

namespace CLI {
class App;
}

namespace vantrel::cli::bridge {

// Serves the displays until SIGINT or SIGTERM, which publish "offline" and close the ports
// (kOk). A malformed option, display or broker address gives kUsage before anything is
// opened; unreadable credentials kFailure. A display that fails, a broker that is away and a
// bad payload never end the run.
ExitStatus RunBridge(const BridgeOptions& options, std::ostream& err);

// Adds the subcommand `bridge` with its options to app.
void AddBridgeCommand(CLI::App& app);

}  // namespace vantrel::cli::bridge
