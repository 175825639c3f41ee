// The virtual display on its own, with the options of `vantrel display`.
#include <CLI/CLI.hpp>

#include "display_program.h"

int main(int argc, char** argv) {
  CLI::App app("Virtual display module on a pseudo-terminal", "vantrel-display");
  vantrel::display::AddDisplayOptions(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& status) {
    return status.get_exit_code();  // The run's failure, already named on stderr.
  } catch (const CLI::ParseError& error) {
    // A wrong command line exits with 2, as vantrel's does; the help and the version with 0.
    const int status = app.exit(error);
    return status == 0 ? 0 : 2;
  } catch (const CLI::Error& error) {
    return app.exit(error);
  }
  return 0;
}
