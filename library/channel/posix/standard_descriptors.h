// The standard descriptors 0-2 of a program that opens ports.
//
// A program started with one of them closed would give that number to the next file it opens: a
// port opened on descriptor 1 would receive what the program prints. And a reader of the
// program's output that goes away would end the run with SIGPIPE at the next line it prints,
// where the write should fail and the run go on.
#pragma once

namespace vantrel {

// Opens /dev/null on each of descriptors 0-2 that is closed and ignores SIGPIPE. Returns whether
// standard input was closed. Call it first in main, before any other file is opened.
bool GuardStandardDescriptors();

}  // namespace vantrel
