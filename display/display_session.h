// One run of the virtual display: the pseudo-terminal, the module fed from it, and the output.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "command_set.h"
#include "screen_model.h"
#include "web_view.h"

namespace vantrel::display {

// What one run of the display is asked for.
struct DisplayOptions {
  ModuleSize size;
  const CommandSet* command_set = &DefaultCommandSet();
  // The HD44780 ROM of a set built on that controller, or nothing for the set's default.
  std::optional<CharacterRom> rom;
  // A symlink to the device, made at start and removed at exit. One that an earlier display,
  // killed, left behind is replaced; anything else at the path stops the run.
  std::string link;
  std::string snapshot;  // Where the final screen goes: ".png" a picture, otherwise text.
  // Exit this long after the last byte, or after the start while none came.
  std::optional<double> exit_after_idle_seconds;
  // The rate the module is set to; a sender at another rate is received as garbage. Without
  // one the module takes any rate.
  std::optional<uint32_t> module_rate;
  // Whether the module takes bytes no faster than the line carries them, holding the sender
  // back meanwhile, or as fast as they come.
  bool paced = true;
  // The group and the permission bits the device is given, so that a user other than the
  // display's can open it; the system's otherwise.
  std::optional<gid_t> device_group;
  std::optional<mode_t> device_mode;
  // A trace file (display_trace.h) appended to, or empty for none.
  std::string trace;
  // Where the web view listens (web_view.h), or nothing for none.
  std::optional<WebAddress> web;
};

// Runs until SIGINT, SIGTERM or SIGHUP, or the idle time. Prints the device lines to stdout;
// on a terminal draws the module live, otherwise prints the final screen and the line's status
// (SerialLine::StatusText) at exit. SIGUSR1 writes the snapshot file and (when not live) prints
// the screen and the line's status, and the run goes on. Bytes that have come over the line
// before a snapshot are shown in it; at the end, every byte the sender wrote (after a stop
// signal, as many as the module takes in a fifth of a second; the rest are counted on stderr).
// Returns the process exit code: 0, or 1 after an error that it has reported on stderr.
int RunDisplay(const DisplayOptions& options);

}  // namespace vantrel::display
