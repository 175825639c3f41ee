// The subcommands of vantrel: each adds itself to the application with its options and hands
// what they ask for to its verb (RunSend, RunTranslate, ...). A verb's exit status other than 0
// leaves the parse as CLI::RuntimeError, which RunCommandLine turns back into the status.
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
// The subcommands of one platform only: on Linux the virtual display (posix/ and win32/
// platform_commands_*.cpp, linked into the program).
void AddPlatformCommands(CLI::App& app);
// "vantrel help [SUBCOMMAND]": what --help prints, of the program or of one subcommand. Added
// last, so that it finds every other subcommand.
void AddHelpCommand(CLI::App& app);

// Parses the command line and runs the chosen subcommand; returns the exit status. A parse
// error is reported on standard error and gives status 2.
int RunCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace vantrel::cli
