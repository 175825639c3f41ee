// How much later than its due time a test may see something end on this machine now. A bound
// that proves a behaviour stays exact; only the slack after it grows with the machine's load, so
// that a busy machine (other builds beside the tests) fails no test that an idle one passes.
//
//   EXPECT_GE(waited, limit);                                   // not before its time
//   EXPECT_LE(waited, limit + LoadMargin(milliseconds(50)));    // nor much after
#pragma once

#include <chrono>

namespace vantrel::test {

// The processes that want a core, per core, now: the larger of the one-minute load average and
// the processes runnable at this moment (this one among them), over the cores online. Linux
// reads /proc/loadavg; a Windows test under Wine reads the same file through Z:. Where there is
// no such file it is 4, a busy machine.
double LoadPerCore();

// per_load for an idle machine, and per_load again for every further process per core that wants
// one (LoadPerCore): with 12 processes on 2 cores, 6 times per_load.
std::chrono::milliseconds LoadMargin(std::chrono::milliseconds per_load);

}  // namespace vantrel::test
