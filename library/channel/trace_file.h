// A trace file: one entry per event, each stamped with the seconds since the file was opened
// (a monotonic clock, to the microsecond), written and flushed whole as it happens, so that a
// run killed at any moment leaves every entry before the kill complete. Entries are appended:
// each opening starts with a line that says when (wall clock, UTC), and the times count again
// from 0 after it.
//
//   # vantrel trace opened 2026-12-14 19:40:02 UTC
//   0.000012 open /dev/pts/3
//   0.000310 write 20 bytes
//            0000  1b 40 48 65 6c 6c 6f 20 77 6f 72 6c 64 0d 0a 41  |.@Hello world..A|
//            0010  42 43 44 0a                                      |BCD.|
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "port_observer.h"

namespace vantrel {

class TraceFile final : public PortObserver {
 public:
  // Opens path for appending and writes the opening line. Returns null, with error saying why
  // (an errno value), when the file cannot be opened or written.
  static std::unique_ptr<TraceFile> Open(const std::string& path, std::error_code& error);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Writes one entry: the time and event. Any thread may call; entries never mix.
  void Note(std::string_view event) override;
  // Writes one entry with bytes after it: every byte as hex and as text (a dot for a byte that
  // is not printable ASCII), 16 a line with their offset.
  void NoteBytes(std::string_view event, std::span<const uint8_t> bytes) override;

 private:
  TraceFile(std::FILE* file, std::chrono::steady_clock::time_point start);
  void Put(const std::string& entry);

  std::mutex lock_;  // one entry at a time: the file is written by whole entries
  std::FILE* const file_;
  const std::chrono::steady_clock::time_point start_;
};

// What is wrong with path as the name of a trace file (--trace FILE of both programs), as a
// command line's check says it; "" when it may name one.
std::string TracePathProblem(const std::string& path);

// An error as a trace shows it: its words and its code ("Permission denied (generic 13)").
std::string TraceErrorText(std::error_code error);

// The hex-and-text lines of bytes (16 a line, each line indented and ended by a newline), as
// TraceFile::NoteBytes writes them.
std::string HexDumpLines(std::span<const uint8_t> bytes);

}  // namespace vantrel
