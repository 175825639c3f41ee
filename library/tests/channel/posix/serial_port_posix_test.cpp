// The Linux device back-end through the channel: writes against real pseudo-terminals, and
// through its system-call seam for faults that a pseudo-terminal cannot produce. Opens and holds
// are serial_port_posix_open_test.cpp's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "serial_channel.h"
#include "serial_port.h"
#include "support/eventually.h"
#include "support/load_margin.h"
#include "support/pty_pair.h"
#include "support/scoped_serial_calls.h"

namespace vantrel {
namespace {

// A pseudo-terminal pair: the channel opens the slave, the test reads the master.
class PtyTest : public ::testing::Test {
 protected:
  // Reads from the master until count bytes have come or none come for timeout_ms.
  std::string ReadMaster(size_t count, int timeout_ms = 2000) {
    return pty_.Read(count, std::chrono::milliseconds(timeout_ms));
  }

  test::PtyPair pty_;
  const std::string path_ = pty_.path();
  SerialChannel channel_;
};

TEST_F(PtyTest, BytesArriveUnchangedAndAnEmptyWriteSendsNothing) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  all += std::string("\0\n\r\n\0", 5);
  size_t written = 99;
  EXPECT_TRUE(channel_.Write("", 0, &written));
  EXPECT_EQ(written, 0u);
  ASSERT_TRUE(channel_.Write(all.data(), all.size(), &written));
  EXPECT_EQ(written, all.size());
  EXPECT_EQ(ReadMaster(all.size()), all);
  EXPECT_EQ(ReadMaster(1, 200), "");  // nothing from the empty write, nothing added
  EXPECT_TRUE(channel_.Close());
}

// Counts every system call the backend makes.
int g_system_calls = 0;

void CountSystemCalls(test::ScopedSerialCalls& seam) {
  g_system_calls = 0;
  PosixSerialCalls& calls = seam.calls();
  calls.open = [](const char* path, int flags) { return ++g_system_calls, ::open(path, flags); };
  calls.close = [](int fd) { return ++g_system_calls, ::close(fd); };
  calls.flock = [](int fd, int operation) { return ++g_system_calls, ::flock(fd, operation); };
  calls.tcgetattr = [](int fd, termios* t) { return ++g_system_calls, ::tcgetattr(fd, t); };
  calls.tcsetattr = [](int fd, int when, const termios* t) {
    return ++g_system_calls, ::tcsetattr(fd, when, t);
  };
  calls.write = [](int fd, const void* b, size_t n) { return ++g_system_calls, ::write(fd, b, n); };
  calls.poll = [](pollfd* f, nfds_t n, int ms) { return ++g_system_calls, ::poll(f, n, ms); };
}

TEST_F(PtyTest, OperationsOnAClosedChannelFailWithoutASystemCall) {
  struct Case {
    const char* name;
    bool (*operation)(SerialChannel&);
  };
  const Case cases[] = {
      {"SetBaudRate", [](SerialChannel& c) { return c.SetBaudRate(9600); }},
      {"SetByteSize", [](SerialChannel& c) { return c.SetByteSize(DataBits::kEight); }},
      {"SetParityCheck", [](SerialChannel& c) { return c.SetParityCheck(ParityCheck::kOff); }},
      {"SetStopBits", [](SerialChannel& c) { return c.SetStopBits(StopBits::kOne); }},
      {"SetOutputBufferSize", [](SerialChannel& c) { return c.SetOutputBufferSize(1024); }},
      {"SetInputBufferSize", [](SerialChannel& c) { return c.SetInputBufferSize(1024); }},
      {"Write", [](SerialChannel& c) { return c.Write("x", 1); }},
      {"Write empty", [](SerialChannel& c) { return c.Write("", 0); }},
  };
  // Never opened, and opened then closed.
  for (bool was_open : {false, true}) {
    if (was_open) {
      ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
      ASSERT_TRUE(channel_.Close());
    }
    test::ScopedSerialCalls seam;
    CountSystemCalls(seam);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_FALSE(c.operation(channel_));
      EXPECT_EQ(channel_.LastError(), std::errc::bad_file_descriptor);
      EXPECT_FALSE(channel_.IsOpen());
    }
    EXPECT_TRUE(channel_.Close());
    EXPECT_EQ(g_system_calls, 0);
  }
  fcntl(pty_.master(), F_SETFL, O_NONBLOCK);
  char byte;
  EXPECT_EQ(read(pty_.master(), &byte, 1), -1);  // nothing was sent
}

TEST_F(PtyTest, WriteWithNobodyReadingFailsAtItsDeadline) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  // At 4,000,000 baud one byte's deadline is about one second.
  ASSERT_TRUE(channel_.SetBaudRate(4000000));
  // Fill the pseudo-terminal through the test's own descriptor until it stays full.
  const size_t filled = pty_.Fill('x');
  const auto start = std::chrono::steady_clock::now();
  size_t written = 99;
  EXPECT_FALSE(channel_.Write("y", 1, &written));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(channel_.LastError(), std::errc::timed_out);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(channel_.IsOpen());
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::seconds(10));

  // Once the other end reads, the same channel writes again. Of the filler, only what the far
  // end had taken in comes: the time-out dropped the rest with the driver's buffer.
  int taken_in = 0;
  ASSERT_EQ(ioctl(pty_.master(), FIONREAD, &taken_in), 0);
  EXPECT_LT(static_cast<size_t>(taken_in), filled);
  EXPECT_EQ(ReadMaster(filled, 500), std::string(taken_in, 'x'));
  EXPECT_TRUE(channel_.Write("z", 1));
  EXPECT_EQ(ReadMaster(1), "z");
  EXPECT_TRUE(channel_.Close());
}

TEST_F(PtyTest, WriteAfterTheOtherEndHungUpFailsAndTheProcessGoesOn) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  pty_.CloseMaster();
  size_t written = 99;
  EXPECT_FALSE(channel_.Write("hello", 5, &written));
  EXPECT_EQ(channel_.LastError(), std::errc::io_error);
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(channel_.IsOpen());
  EXPECT_TRUE(channel_.Close());
}

// When each wait that the port asked of poll began and when its time-out would end it, for the
// deadline a write set; the waits themselves are real.
struct Wait {
  std::chrono::steady_clock::time_point began;
  std::chrono::steady_clock::time_point ends;
};
std::vector<Wait> g_waits;

void RecordWaits(test::ScopedSerialCalls& seam) {
  g_waits.clear();
  seam.calls().poll = [](pollfd* fds, nfds_t count, int timeout_ms) {
    const auto now = std::chrono::steady_clock::now();
    g_waits.push_back({now, now + std::chrono::milliseconds(timeout_ms)});
    return ::poll(fds, count, timeout_ms);
  };
}

// A write that took waited ended at the deadline it set, time_limit after it began: no wait of its
// own was to go beyond that deadline (to the millisecond that poll counts in), and it did not end
// before it. How much later it ended depends on the machine's load (a wait that wakes late may pass
// the deadline); the allowance's slack over the time limit is for an idle one.
void ExpectEndedAtItsDeadline(std::chrono::steady_clock::duration waited,
                              std::chrono::milliseconds time_limit,
                              std::chrono::milliseconds allowance) {
  ASSERT_FALSE(g_waits.empty()) << "the write never waited";
  const auto deadline_at_the_latest =
      g_waits.front().began + time_limit + std::chrono::milliseconds(1);
  for (const Wait& wait : g_waits) EXPECT_LE(wait.ends, deadline_at_the_latest);
  EXPECT_GE(waited, time_limit);
  EXPECT_LE(waited, time_limit + test::LoadMargin(allowance - time_limit));
}

// A write gives up at its time limit, within its allowance however late the system wakes it (a
// long wait's timer slack; a busy machine only by its load), and not before its bytes' time on
// the wire plus one second.
TEST_F(PtyTest, WriteThatNobodyTakesEndsWithinItsAllowance) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  ASSERT_TRUE(channel_.SetBaudRate(1200));
  pty_.Fill('x');
  const std::string bytes(12, 'y');  // 100 ms on the wire at 1200 baud: 1,200 ms allowed
  const auto allowance = WriteAllowance(bytes.size(), 1200);
  const auto time_limit = WriteTimeLimit(bytes.size(), 1200);
  ASSERT_EQ(allowance, std::chrono::milliseconds(1200));
  ASSERT_GE(time_limit, std::chrono::milliseconds(1100));
  ASSERT_LT(time_limit, allowance);
  test::ScopedSerialCalls seam;
  RecordWaits(seam);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel_.Write(bytes.data(), bytes.size()));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(channel_.LastError(), std::errc::timed_out);
  ExpectEndedAtItsDeadline(waited, time_limit, allowance);
  EXPECT_TRUE(channel_.Close());
}

// What the driver still holds of a write that timed out is dropped: after a close, the next
// text comes right after what the far end had already taken in, not after the rest of the old
// one.
TEST_F(PtyTest, TimedOutWriteLeavesNothingToGoOutLater) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  ASSERT_TRUE(channel_.SetBaudRate(4000000));
  const std::string old_text(64 * 1024, 'o');  // more than a pseudo-terminal holds
  size_t written = 0;
  EXPECT_FALSE(channel_.Write(old_text.data(), old_text.size(), &written));
  EXPECT_EQ(channel_.LastError(), std::errc::timed_out);
  // The master's line discipline has taken in part of what the driver took, and holds it.
  int taken_in = 0;
  ASSERT_EQ(ioctl(pty_.master(), FIONREAD, &taken_in), 0);
  ASSERT_LT(static_cast<size_t>(taken_in), written) << "the driver held nothing back";
  EXPECT_TRUE(channel_.Close());

  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  EXPECT_TRUE(channel_.Write("new", 3)) << channel_.LastError().message();
  EXPECT_TRUE(channel_.Close());
  EXPECT_EQ(ReadMaster(static_cast<size_t>(taken_in) + 4, 500), std::string(taken_in, 'o') + "new");
}

// Scripted system calls for the faults a pseudo-terminal cannot produce.
struct WriteStep {
  ssize_t result;  // kRest: take every byte offered
  int error;
};
constexpr ssize_t kRest = -2;
struct PollStep {
  int result;
  short revents;
  int error;
};
std::vector<WriteStep> g_writes;
std::vector<PollStep> g_polls;
std::vector<size_t> g_offered;  // byte counts offered to each write
std::vector<int> g_poll_timeouts;
int g_flushes = 0;  // what the driver held, dropped

void CountFlushes(test::ScopedSerialCalls& seam) {
  g_flushes = 0;
  seam.calls().flush_output = [](int) { return ++g_flushes, 0; };
}

void ScriptWritesAndPolls(test::ScopedSerialCalls& seam, std::vector<WriteStep> writes,
                          std::vector<PollStep> polls) {
  g_writes = std::move(writes);
  g_polls = std::move(polls);
  g_offered.clear();
  g_poll_timeouts.clear();
  CountFlushes(seam);
  seam.calls().write = [](int, const void*, size_t count) -> ssize_t {
    g_offered.push_back(count);
    if (g_offered.size() > g_writes.size()) return errno = ENOSYS, -1;
    const WriteStep step = g_writes[g_offered.size() - 1];
    errno = step.error;
    return step.result == kRest ? static_cast<ssize_t>(count) : step.result;
  };
  seam.calls().poll = [](pollfd* fds, nfds_t, int timeout_ms) {
    g_poll_timeouts.push_back(timeout_ms);
    if (g_poll_timeouts.size() > g_polls.size()) return errno = ENOSYS, -1;
    const PollStep step = g_polls[g_poll_timeouts.size() - 1];
    fds[0].revents = step.revents;
    errno = step.error;
    return step.result;
  };
}

TEST_F(PtyTest, WriteCompletesPartialAndInterruptedWritesAndStopsAtFaults) {
  struct Case {
    const char* name;
    std::vector<WriteStep> writes;
    std::vector<PollStep> polls;
    std::error_code expected_error;
    size_t expected_written;
    std::vector<size_t> expected_offered;
  };
  constexpr size_t kCount = 960;  // one second on the wire at 9600 baud
  const std::error_code ok;
  const Case cases[] = {
      // A driver that takes part of a write has no room left: the wait for room comes before
      // the next write, with no write that it would refuse between.
      {"short write",
       {{300, 0}, {kRest, 0}},
       {{1, POLLOUT, 0}},
       ok,
       kCount,
       {kCount, kCount - 300}},
      {"EINTR", {{-1, EINTR}, {kRest, 0}}, {}, ok, kCount, {kCount, kCount}},
      {"EAGAIN", {{-1, EAGAIN}, {kRest, 0}}, {{1, POLLOUT, 0}}, ok, kCount, {kCount, kCount}},
      {"EINTR in poll", {{-1, EAGAIN}, {kRest, 0}}, {{-1, 0, EINTR}}, ok, kCount, {kCount, kCount}},
      {"deadline",
       {{100, 0}},
       {{0, 0, 0}},
       std::make_error_code(std::errc::timed_out),
       100,
       {kCount}},
      {"EIO",
       {{100, 0}, {-1, EIO}},
       {{1, POLLOUT, 0}},
       std::make_error_code(std::errc::io_error),
       100,
       {kCount, kCount - 100}},
      {"hang-up while waiting",
       {{-1, EAGAIN}},
       {{1, POLLHUP, 0}},
       std::make_error_code(std::errc::io_error),
       0,
       {kCount}},
  };
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  ASSERT_TRUE(channel_.SetBaudRate(9600));
  const std::string bytes(kCount, 'b');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScopedSerialCalls seam;
    ScriptWritesAndPolls(seam, c.writes, c.polls);
    size_t written = 99;
    EXPECT_EQ(channel_.Write(bytes.data(), bytes.size(), &written), !c.expected_error);
    EXPECT_EQ(channel_.LastError(), c.expected_error);
    EXPECT_EQ(written, c.expected_written);
    EXPECT_EQ(g_offered, c.expected_offered);
    EXPECT_TRUE(channel_.IsOpen());
    // Only a write that timed out drops what the driver still holds of it.
    EXPECT_EQ(g_flushes, c.expected_error == std::errc::timed_out ? 1 : 0);
    // Within twice the wire time plus one second, counted from the start of the write.
    for (int timeout : g_poll_timeouts) {
      EXPECT_GT(timeout, 2000);
      EXPECT_LE(timeout, 3000);
    }
  }
  EXPECT_TRUE(channel_.Close());
}

// A write ends when the driver has sent the bytes: a close right after it must not cut off what
// is still queued. A pty reports an empty queue at once, so the queue is scripted.
std::vector<int> g_queue;  // what each TIOCOUTQ reports; the last value repeats

TEST_F(PtyTest, WriteWaitsUntilTheDriverHasSentTheBytes) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  ASSERT_TRUE(channel_.SetBaudRate(9600));
  test::ScopedSerialCalls seam;
  seam.calls().output_queue = [](int, int* queued) {
    *queued = g_queue.front();
    if (g_queue.size() > 1) g_queue.erase(g_queue.begin());
    return 0;
  };
  CountFlushes(seam);
  const std::string bytes(96, 'q');  // 100 ms on the wire at 9600 baud

  g_queue = {96, 48, 0};
  EXPECT_TRUE(channel_.Write(bytes.data(), bytes.size()));
  EXPECT_EQ(g_queue, std::vector<int>{0}) << "the queue was asked until it was empty";
  EXPECT_EQ(ReadMaster(bytes.size()), bytes);
  EXPECT_EQ(g_flushes, 0);

  // A queue that never empties (flow control holding the line) ends within the write's
  // allowance, 1,200 ms, but not before the bytes' time on the wire plus one second; what the
  // driver still holds is dropped.
  g_queue = {96};
  RecordWaits(seam);
  size_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel_.Write(bytes.data(), bytes.size(), &written));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(channel_.LastError(), std::make_error_code(std::errc::timed_out));
  EXPECT_EQ(written, 0u) << "the driver held every byte, and dropped them: none were sent";
  ExpectEndedAtItsDeadline(waited, WriteTimeLimit(bytes.size(), 9600),
                           WriteAllowance(bytes.size(), 9600));
  EXPECT_EQ(g_flushes, 1);
  EXPECT_TRUE(channel_.IsOpen());
  EXPECT_TRUE(channel_.Close());
}

// An interrupt ends the wait for the driver to send, as it ends the wait for room in the driver
// (serial_channel_interrupt_test.cpp), and what the driver still holds is dropped.
TEST_F(PtyTest, InterruptEndsTheWaitUntilTheDriverHasSentTheBytes) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  ASSERT_TRUE(channel_.SetBaudRate(9600));
  test::ScopedSerialCalls seam;
  seam.calls().output_queue = [](int, int* queued) { return *queued = 96, 0; };  // never empties
  CountFlushes(seam);
  const std::string bytes(96, 'q');  // the write's time limit is over a second
  // The interrupt comes once the write waits for the driver, whenever that is on a busy machine.
  static std::atomic<bool> waits = false;
  waits = false;
  seam.calls().poll = [](pollfd* fds, nfds_t count, int timeout_ms) {
    waits = true;
    return ::poll(fds, count, timeout_ms);
  };
  std::atomic<bool> written_out = false;
  std::thread interrupter([&] {
    test::Eventually([&] { return waits || written_out; });
    channel_.Interrupt();
  });
  size_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel_.Write(bytes.data(), bytes.size(), &written));
  const auto waited = std::chrono::steady_clock::now() - start;
  written_out = true;
  interrupter.join();
  EXPECT_EQ(channel_.LastError(), std::errc::operation_canceled);
  EXPECT_EQ(written, 0u) << "the driver held every byte, and dropped them: none were sent";
  EXPECT_LT(waited, WriteTimeLimit(bytes.size(), 9600));
  EXPECT_EQ(g_flushes, 1);
  EXPECT_TRUE(channel_.Close());
}

}  // namespace
}  // namespace vantrel
