#include "pacing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel::cli {
namespace {

using std::chrono::milliseconds;

TEST(PacingTest, ParsesMillisecondsAndNamedDelays) {
  std::string error;
  EXPECT_EQ(ParseMilliseconds("2", error), Microseconds(2000));
  EXPECT_EQ(ParseMilliseconds("1.52", error), Microseconds(1520));
  EXPECT_EQ(ParseMilliseconds("0", error), Microseconds(0));
  EXPECT_EQ(ParseMilliseconds("60000", error), milliseconds(60000));
  for (const char* wrong : {"", "-1", "1e3", "60000.5", "nan", "2ms", " 2"}) {
    EXPECT_EQ(ParseMilliseconds(wrong, error), std::nullopt) << wrong;
    EXPECT_EQ(error,
              std::string("MS is a number of milliseconds from 0 to 60000, not \"") + wrong + "\"");
  }

  const std::optional<NamedDelay> clear = ParseNamedDelay("cls=1.5", error);
  ASSERT_TRUE(clear.has_value());
  EXPECT_EQ(clear->name, "CLS");
  EXPECT_EQ(clear->length, Microseconds(1500));
  EXPECT_EQ(ParseNamedDelay("CLS", error), std::nullopt);
  EXPECT_EQ(error, "give NAME=MS, such as CLS=2, not \"CLS\"");
  EXPECT_EQ(ParseNamedDelay("CLSS=2", error), std::nullopt);
  EXPECT_EQ(error, "no code name \"CLSS\"; did you mean CLS?");
  EXPECT_EQ(ParseNamedDelay("HOME=x", error), std::nullopt);
  EXPECT_EQ(error, "MS is a number of milliseconds from 0 to 60000, not \"x\"");
}

// Where a send stops to pause, how long, and how much pausing there is in all.
TEST(PacingTest, StopsAtEachPauseAndKeepsTheLongerOfTwo) {
  Pacing named;
  named.AddPause(3, milliseconds(5));
  named.AddPause(3, milliseconds(2));  // the same place: the longer stays
  named.AddPause(7, milliseconds(1));
  EXPECT_EQ(named.pauses, (std::vector<Pause>{{3, milliseconds(5)}, {7, milliseconds(1)}}));

  size_t next = 0;
  EXPECT_EQ(named.NextStop(0, 10, next), 3u);
  EXPECT_EQ(named.PauseAt(3, next), milliseconds(5));
  EXPECT_EQ(named.NextStop(3, 10, next), 7u);
  EXPECT_EQ(named.PauseAt(7, next), milliseconds(1));
  EXPECT_EQ(named.NextStop(7, 10, next), 10u);
  EXPECT_EQ(named.PauseAt(10, next), milliseconds(0));
  EXPECT_EQ(named.Total(10), milliseconds(6));
  EXPECT_EQ(named.Total(5), milliseconds(5)) << "a pause past the end is none";

  Pacing both = named;
  both.byte_delay = milliseconds(2);
  next = 0;
  EXPECT_EQ(both.NextStop(0, 10, next), 1u);
  EXPECT_EQ(both.PauseAt(1, next), milliseconds(2));
  EXPECT_EQ(both.PauseAt(3, next), milliseconds(5));
  EXPECT_EQ(both.PauseAt(7, next), milliseconds(2));
  EXPECT_EQ(both.NextStop(9, 10, next), 10u);
  // Ten byte delays, and three more where the named pause at 3 is longer.
  EXPECT_EQ(both.Total(10), milliseconds(23));
  EXPECT_FALSE(Pacing{}.HasPauses());
  EXPECT_TRUE(both.HasPauses());
}

// The pauses follow the bytes of the named items in the translated text.
TEST(PacingTest, NamedItemsGetTheirPausesAfterTheirBytes) {
  struct Case {
    std::string text;
    std::vector<Pause> expected;
  };
  const std::vector<NamedDelay> delays = {{"CLS", milliseconds(2)}, {"QDA_LINE2", milliseconds(1)}};
  const Case cases[] = {
      {"ab<CLS>cd<cls,QDA_LINE2>x",
       {{3, milliseconds(2)}, {6, milliseconds(2)}, {8, milliseconds(1)}}},
      // Another name for the same byte is not the name asked for.
      {"<CLEAR><12>", {}},
      // A name formed by bytes read again is found too; bytes that are read again are not yet
      // where they go.
      {"x<60>CLS>y", {{2, milliseconds(2)}}},
      {"<60,CLS>", {}},
  };
  for (const Case& c : cases) {
    Pacing pacing;
    AddPausesAfterNamedItems(c.text, delays, pacing);
    EXPECT_EQ(pacing.pauses, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vantrel::cli
