// One run of the virtual display: the pseudo-terminal, the module fed from it, and the output.
#pragma once

#include "display_options.h"

namespace vantrel::display {

// Runs until SIGINT, SIGTERM or SIGHUP, or the idle time. Prints the device lines to stdout;
// on a terminal draws the module live, otherwise prints the final screen at exit. SIGUSR1
// writes the snapshot file and (when not live) prints the screen, and the run goes on. Bytes
// that have arrived before a snapshot or the end are shown in it.
// Returns the process exit code: 0, or 1 after an error that it has reported on stderr.
int RunDisplay(const DisplayOptions& options);

}  // namespace vantrel::display
