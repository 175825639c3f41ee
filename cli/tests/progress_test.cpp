#include "progress.h"

#include <gtest/gtest.h>

namespace vantrel::cli {
namespace {

TEST(ProgressTest, WantsProgressForWritesLongerThanASecond) {
  struct Case {
    size_t count;
    uint32_t baud_rate;
    bool expected;
  };
  const Case cases[] = {
      {4096, 1200, true},  // 34 s
      {960, 9600, false},  // exactly 1 s
      {961, 9600, true},  {120, 1200, false}, {0, 1200, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WantsProgress(c.count, c.baud_rate), c.expected) << c.count << " at " << c.baud_rate;
  }
  EXPECT_NEAR(LineSeconds(4096, 1200), 34.13, 0.01);
}

TEST(ProgressTest, ChunksMoveTheLineAboutFourTimesASecond) {
  EXPECT_EQ(ProgressChunkSize(1200), 30u);
  EXPECT_EQ(ProgressChunkSize(9600), 240u);
  EXPECT_EQ(ProgressChunkSize(1), 1u);
}

TEST(ProgressTest, FormatsBarCountRateAndTimeLeft) {
  struct Case {
    size_t sent, total;
    double elapsed;
    uint32_t baud_rate;
    std::string expected;
  };
  const Case cases[] = {
      // Before any byte went, the line's nominal rate gives the time left.
      {0, 4096, 0.0, 1200, "[....................]      0/4096 B   120 B/s  0:34 left"},
      {2048, 4096, 20.48, 1200, "[##########..........]   2048/4096 B   100 B/s  0:20 left"},
      // Bytes the driver took faster than the line sends them do not raise the rate.
      {480, 4096, 0.01, 9600, "[##..................]    480/4096 B   960 B/s  0:04 left"},
      {4096, 4096, 4.0, 9600, "[####################]   4096/4096 B   960 B/s  0:00 left"},
      {1, 3, 1.0, 2400, "[######..............]      1/3 B     1 B/s  0:02 left"},
      {0, 0, 0.0, 9600, "[####################]      0/0 B   960 B/s  0:00 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatProgress(c.sent, c.total, c.elapsed, c.baud_rate), c.expected);
  }
}

// Pauses after bytes: the time left holds those to come, the rate leaves out those spent.
TEST(ProgressTest, CountsThePauses) {
  EXPECT_EQ(FormatProgress(0, 96, 0.0, 9600, 9.6),
            "[....................]      0/96 B   960 B/s  0:10 left");
  EXPECT_EQ(FormatProgress(48, 96, 5.0, 9600, 4.8, 4.8),
            "[##########..........]     48/96 B   240 B/s  0:05 left");
  EXPECT_FALSE(WantsProgress(96, 9600));
  EXPECT_TRUE(WantsProgress(96, 9600, 1.0));
}

TEST(ProgressTest, FormatsDurations) {
  struct Case {
    double seconds;
    std::string expected;
  };
  const Case cases[] = {{0, "0:00"},     {59.4, "0:59"},    {61, "1:01"},
                        {3599, "59:59"}, {3661, "1:01:01"}, {-5, "0:00"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.expected) << c.seconds;
}

}  // namespace
}  // namespace vantrel::cli
