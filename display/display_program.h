// The display program's command line, as `vantrel display` and as the program on its own: its
// options, read into DisplayOptions for a run.
#pragma once

namespace CLI {
class App;
}

namespace vantrel::display {

// Adds the subcommand `display` with its options to app. Its callback runs the display until
// a stop signal or the idle time; when that fails it throws CLI::RuntimeError with exit code 1
// (the message is already on stderr), so the caller's parse must catch CLI::Error.
void AddDisplayCommand(CLI::App& app);

// Adds the display's options to app and makes it run the display when parsed. AddDisplayCommand
// uses it on its subcommand, the program on its own on its main app.
void AddDisplayOptions(CLI::App& app);

}  // namespace vantrel::display
