// The program's own output. Writes are checked, so that output that cannot be written (a full
// disk, a closed terminal) is reported instead of lost.
#pragma once

#include <iosfwd>
#include <string_view>

namespace vantrel::cli {

// Writes all of bytes to the descriptor fd. Returns 0, or the errno value of the write that
// failed.
int WriteAll(int fd, std::string_view bytes);

// Flushes std::cout and C's stdout. Returns 0, or the errno value of the failed write (EIO when
// the system did not say).
int FlushStandardOutput();

// Reports on err that standard output could not be written: "vantrel: standard output: cannot
// write: No space left on device".
void ReportOutputFailure(int error, std::ostream& err);

}  // namespace vantrel::cli
