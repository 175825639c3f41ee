// The display program's command line: the options of a run, read by `vantrel display` and by the
// program on its own.
#pragma once

#include <optional>
#include <string>

#include "command_set.h"
#include "screen_model.h"

namespace CLI {
class App;
}

namespace vantrel::display {

// What one run of the display is asked for.
struct DisplayOptions {
  ModuleSize size;
  const CommandSet* command_set = &DefaultCommandSet();
  // A symlink to the device, made at start and removed at exit. One that an earlier display,
  // killed, left behind is replaced; anything else at the path stops the run.
  std::string link;
  std::string snapshot;  // Where the final screen goes: ".png" a picture, otherwise text.
  // Exit this long after the last byte, or after the start while none came.
  std::optional<double> exit_after_idle_seconds;
};

// Adds the subcommand `display` with its options to app. Its callback runs the display until
// a stop signal or the idle time; when that fails it throws CLI::RuntimeError with exit code 1
// (the message is already on stderr), so the caller's parse must catch CLI::Error.
void AddDisplayCommand(CLI::App& app);

// Adds the display's options to app and makes it run the display when parsed. AddDisplayCommand
// uses it on its subcommand, the program on its own on its main app.
void AddDisplayOptions(CLI::App& app);

}  // namespace vantrel::display
