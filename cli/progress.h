// The progress line shown on a terminal while a long write runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantrel::cli {

// How long the line takes to carry count bytes at baud_rate: each byte is a start bit, 8 data
// bits and a stop bit.
double LineSeconds(size_t count, uint32_t baud_rate);

// Whether a write is long enough to deserve a progress line (more than about a second), its
// pauses (pause_seconds in all) included.
bool WantsProgress(size_t count, uint32_t baud_rate, double pause_seconds = 0);

// How many bytes to hand over at a time, so the line moves about four times a second.
size_t ProgressChunkSize(uint32_t baud_rate);

// One progress line, without carriage return or newline, for sent of total bytes after
// elapsed_seconds. The rate is the measured one, at most the line's nominal rate (baud_rate / 10
// bytes a second), which also stands in until there is a measurement, so the first line already
// has a time left. A send with pauses passes the seconds of pausing still to come, which the
// time left includes, and those spent so far, which the rate leaves out.
// Example: "[#######.............]   1200/4096 B  120 B/s  0:24 left"
std::string FormatProgress(size_t sent, size_t total, double elapsed_seconds, uint32_t baud_rate,
                           double pause_seconds_left = 0, double paused_seconds = 0);

// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatDuration(double seconds);

}  // namespace vantrel::cli
