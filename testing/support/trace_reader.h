// A port trace (library/channel/trace_file.h) read back: its events in order, without their
// times, and the bytes of its hex dumps put together again, so that a test can check that every
// event and every byte is there.
//
//   const vantrel::test::ReadTrace trace = vantrel::test::ReadTraceFile(folder.path() / "t.log");
//   EXPECT_EQ(trace.dumped, "\x0cHello");
//   EXPECT_THAT(trace.events, testing::Contains("close"));
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test {

struct ReadTrace {
  std::vector<std::string> events;  // each event's words, without the time
  std::string dumped;               // the bytes of every dump, in order
  int openings = 0;                 // the "# vantrel trace opened" lines
  // Lines that are neither an opening, an event with its time nor a dump line of 16 bytes or
  // fewer, and times that go back: a trace has none.
  std::vector<std::string> malformed;
};

ReadTrace ReadTraceFile(const std::filesystem::path& path);

// The events of trace that start with prefix.
std::vector<std::string> EventsStartingWith(const ReadTrace& trace, const std::string& prefix);

}  // namespace vantrel::test
