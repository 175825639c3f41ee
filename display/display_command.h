// The `display` subcommand: a virtual display module on a pseudo-terminal.
#pragma once

namespace CLI {
class App;
}

namespace vantrel::display {

// Adds the subcommand `display` with its options to app. Its callback runs the display until
// a stop signal or the idle time; when that fails it throws CLI::RuntimeError with exit code 1
// (the message is already on stderr), so the caller's parse must catch CLI::Error.
void AddDisplayCommand(CLI::App& app);

// Adds the options of the display command to command and makes it run the display when parsed.
// AddDisplayCommand uses it on its subcommand; the standalone program on its main app.
void AddDisplayOptions(CLI::App& command);

}  // namespace vantrel::display
