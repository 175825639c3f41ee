// The virtual display on its own, with the options of `vantrel display`.
#include <CLI/CLI.hpp>

#include "display_program.h"

int main(int argc, char** argv) {
  CLI::App app("Virtual display module on a pseudo-terminal", "vantrel-display");
  vantrel::display::AddDisplayOptions(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Error& error) {
    return app.exit(error);
  }
  return 0;
}
