// What the display program prints on its standard output, read by a test that runs it.
//
//   test::ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--size", "20x2"}});
//   const std::string device = support::ReadDevice(display);  // "/dev/pts/7"
//   display.Signal(SIGUSR1);
//   EXPECT_EQ(support::ReadFrame(display), expected_rows);
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"

namespace vantrel::display::support {

// Reads lines up to the one that maps COM1 ("VANTREL_COM1=DEVICE") and returns the device; ""
// when the output ends first, or a line is waited for in vain.
std::string ReadDevice(test::ChildProcess& display);

// Reads lines up to a whole frame of the screen ("+---+", "|row|"..., "+---+") and returns the
// rows without their borders; nothing when the output ends first.
std::vector<std::string> ReadFrame(test::ChildProcess& display);

// The cells of a row that ReadFrame returned, each one character in UTF-8 ("\u2588" for the
// solid block).
std::vector<std::string> Cells(const std::string& row);

}  // namespace vantrel::display::support
