// The subcommands of vantrel. Each adds itself to the application; its callback ends the
// program's work by throwing CLI::RuntimeError with the exit status when that is not 0.
#pragma once

#include <CLI/CLI.hpp>

namespace vantrel::cli {

// The program's own settings: name, description, the exit statuses in the help's epilog.
void ConfigureApp(CLI::App& app);

void AddSendCommand(CLI::App& app);
void AddTranslateCommand(CLI::App& app);
void AddNamesCommand(CLI::App& app);
void AddPortsCommand(CLI::App& app);
void AddVersionCommand(CLI::App& app);

// Parses the command line and runs the chosen subcommand; returns the exit status. A parse
// error is reported on standard error and gives status 2.
int RunCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace vantrel::cli
