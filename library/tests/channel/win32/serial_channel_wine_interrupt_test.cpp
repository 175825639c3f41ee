// The interrupt of the Windows serial channel under Wine, run by ptyhost as
// serial_channel_wine_test.cpp is: COM3 is a pseudo-terminal that nobody reads, so a write to it
// waits for room until its time limit, minutes away at 1200 baud, unless an interrupt ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "serial_channel.h"

namespace vantrel {
namespace {

using std::chrono::steady_clock;

TEST(WineChannelInterruptTest, InterruptEndsAWriteThatNobodyTakesAtOnce) {
  SerialChannel channel;
  ASSERT_TRUE(channel.Open("COM3")) << channel.LastError().message();
  ASSERT_TRUE(channel.SetBaudRate(1200));
  // 64 KiB at 1200 baud: 546 s on the wire, so the write's own limit is about 18 minutes away.
  const std::string bytes(64 * 1024, 'i');
  size_t written = 0;
  steady_clock::time_point interrupted;
  // The write is most likely waiting for room by then; an interrupt that comes before it starts
  // ends it all the same, so the outcome does not depend on the timing.
  std::thread interrupter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    interrupted = steady_clock::now();
    channel.Interrupt();
  });
  EXPECT_FALSE(channel.Write(bytes.data(), bytes.size(), &written));
  const auto ended = steady_clock::now();
  interrupter.join();
  EXPECT_EQ(channel.LastError(), std::errc::operation_canceled);
  EXPECT_LT(written, bytes.size());
  // Far below the write's own limit, with room for a loaded machine.
  EXPECT_LT(ended - interrupted, std::chrono::seconds(10));
  std::printf(
      "interrupted after %zu bytes; the write ended %lld ms after the interrupt\n", written,
      static_cast<long long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(ended - interrupted).count()));
  // The interrupt is consumed: the channel stays open and its next operation runs.
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_TRUE(channel.SetBaudRate(9600)) << channel.LastError().message();
  EXPECT_TRUE(channel.Close());
}

}  // namespace
}  // namespace vantrel
