// vantrel: sends text to a serial display module from scripts and shells.
#include <CLI/CLI.hpp>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app;
  vantrel::cli::ConfigureApp(app);

  // Subcommands: every one is added here, and only here.
  vantrel::cli::AddSendCommand(app);
  vantrel::cli::AddTranslateCommand(app);
  vantrel::cli::AddNamesCommand(app);
  vantrel::cli::AddPortsCommand(app);
  vantrel::cli::AddVersionCommand(app);
  vantrel::cli::AddPlatformCommands(app);  // Linux: display
  vantrel::cli::AddHelpCommand(app);
  // End of subcommands.

  return vantrel::cli::RunCommandLine(app, argc, argv);
}
