// VANTREL_TRACE: the library traces its port to the file the variable names, read at each open.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <vector>

#include "loaded_library.h"
#include "ole_text.h"
#include "support/port_map.h"
#include "support/temporary_folder.h"
#include "support/trace_reader.h"

namespace vantrel::abi_test {
namespace {

using test::EventsStartingWith;
using test::ReadTrace;
using test::ReadTraceFile;

const std::string kEnd = "~end~";

// Sets VANTREL_TRACE while it lives.
class ScopedTraceVariable {
 public:
  explicit ScopedTraceVariable(const std::string& path) {
    setenv("VANTREL_TRACE", path.c_str(), 1);
  }
  ~ScopedTraceVariable() { unsetenv("VANTREL_TRACE"); }
};

class TraceTest : public testing::Test {
 protected:
  void TearDown() override { Library().ser_close(); }
  test::TemporaryFolder folder_{"vantrel-library-trace"};
};

// A session under the variable is traced whole, every byte as it reached the port; the next,
// opened without it, adds nothing.
TEST_F(TraceTest, TheVariableTracesTheSessionsOpenedUnderIt) {
  test::PtyPort port(1);
  const std::string trace_path = (folder_.path() / "trace.log").string();
  {
    const ScopedTraceVariable variable(trace_path);
    ASSERT_EQ(Library().ser_open(1, 2400), -1);
  }
  Library().ser_send_bv(CallerText("<CLS>Hi<13,10>").get());
  Library().ser_rawsend_bv(CallerText(kEnd).get());
  EXPECT_EQ(Library().ser_close(), -1);
  EXPECT_EQ(port.ReadThrough(kEnd), "\x0cHi\r\n" + kEnd);

  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  Library().ser_rawsend_bv(CallerText("untraced").get());
  EXPECT_EQ(Library().ser_close(), -1);

  const ReadTrace trace = ReadTraceFile(trace_path);
  EXPECT_EQ(trace.openings, 1);
  EXPECT_EQ(trace.malformed, std::vector<std::string>());
  EXPECT_EQ(trace.dumped, "\x0cHi\r\n" + kEnd);
  EXPECT_EQ(trace.events.front(), "open " + port.path());
  EXPECT_EQ(EventsStartingWith(trace, "set baud rate "),
            std::vector<std::string>{"set baud rate 2400: ok"});
  EXPECT_EQ(EventsStartingWith(trace, "write took ").size(), 2u);
  EXPECT_EQ(trace.events.back(), "closed: ok");
}

// A trace file that cannot be opened fails the open with its errno, and nothing is sent.
TEST_F(TraceTest, AnUnopenableTraceFailsTheOpenWithItsErrno) {
  test::PtyPort port(1);
  struct Case {
    std::string path;
    int expected;
  };
  const Case cases[] = {{(folder_.path() / "no-such-folder" / "t.log").string(), ENOENT},
                        {folder_.path().string(), EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ScopedTraceVariable variable(c.path);
    errno = EDOM;
    EXPECT_EQ(Library().ser_open(1, 9600), 0);
    EXPECT_EQ(errno, c.expected);
    Library().ser_rawsend_bv(CallerText("stray").get());
  }
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  Library().ser_rawsend_bv(CallerText(kEnd).get());
  EXPECT_EQ(port.ReadThrough(kEnd), kEnd);
}

}  // namespace
}  // namespace vantrel::abi_test
