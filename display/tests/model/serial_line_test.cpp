// The line in front of the module: what a receiver at another rate makes of characters, the
// line's pace, and the status it tells.
#include "serial_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vantrel::display {
namespace {

using namespace std::chrono_literals;
using Clock = SerialLine::Clock;

TEST(DisplaySerialLineTest, ReceivesCharactersAsAUartAtItsOwnRateWould) {
  struct Case {
    const char* name;
    std::string sent;
    LineSettings sender;
    uint32_t receiver_rate;
    std::string received;
  };
  const LineSettings at_2400{.rate = 2400};
  const LineSettings at_9600{.rate = 9600};
  const Case cases[] = {
      {"the same rate passes every byte", "Hello\xff", at_9600, 9600, "Hello\xff"},
      {"the same rate with seven data bits and parity",
       "Hi",
       {.rate = 1200, .data_bits = 7, .parity = Parity::kEven},
       1200,
       "Hi"},
      // 'U' is 0 1010101 0 1 on the line: four receiver bits to each of the sender's, and a
      // framing error after each of the first two characters.
      {"a receiver four times faster reads three characters", "U", at_2400, 9600, "\x78\x78\xf8"},
      // A zero byte is low for nine of the sender's bits, two and a quarter of the receiver's.
      {"a receiver four times slower reads one", std::string(1, '\0'), at_9600, 2400, "\xfe"},
      {"nothing sent, nothing read", "", at_9600, 2400, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReceiveAtRate(c.sent, c.sender, c.receiver_rate), c.received) << c.name;
  }
  // Text at four times the module's rate never comes through as text.
  const std::string text = "The quick brown fox";
  const std::string garbled = ReceiveAtRate(text, at_9600, 2400);
  EXPECT_LT(garbled.size(), text.size());
  EXPECT_EQ(garbled.find("quick"), std::string::npos);
}

TEST(DisplaySerialLineTest, SettingsAsText) {
  struct Case {
    LineSettings settings;
    const char* text;
    int bits;
  };
  const Case cases[] = {
      {{}, "9600 8N1", 10},
      {{.rate = 1200, .data_bits = 7, .parity = Parity::kEven, .stop_bits = 2}, "1200 7E2", 11},
      {{.rate = 300, .data_bits = 5, .parity = Parity::kOdd}, "300 5O1", 8},
      {{.rate = 19200, .parity = Parity::kMark}, "19200 8M1", 11},
      {{.rate = 115200, .parity = Parity::kSpace}, "115200 8S1", 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineSettingsText(c.settings), c.text);
    EXPECT_EQ(BitsPerCharacter(c.settings), c.bits) << c.text;
  }
  EXPECT_TRUE(IsModuleRate(1200));
  EXPECT_TRUE(IsModuleRate(115200));
  EXPECT_FALSE(IsModuleRate(1000));
  EXPECT_FALSE(IsModuleRate(0));
}

// At 1200 baud, 8N1, a character takes 10 / 1200 s: 8.33 ms.
TEST(DisplaySerialLineTest, CarriesCharactersAtTheLinesPace) {
  const LineSettings sender{.rate = 1200};
  const Clock::time_point start{};
  SerialLine line(std::nullopt, true);
  line.Send("0123456789", sender, start);
  EXPECT_TRUE(line.Holding());
  EXPECT_EQ(line.NextArrival() - start, std::chrono::nanoseconds(8'333'333));
  EXPECT_EQ(line.Receive(start + 8ms), "");
  EXPECT_EQ(line.Receive(start + 40ms), "0123");
  EXPECT_EQ(line.Receive(start + 50ms), "45");
  EXPECT_EQ(line.Receive(start + 1s), "6789");
  EXPECT_FALSE(line.Holding());
  EXPECT_EQ(line.NextArrival(), Clock::time_point::max());

  // After an idle line the next byte starts when it is sent, not where the last one ended.
  line.Send("ab", sender, start + 10s);
  EXPECT_EQ(line.Receive(start + 10s + 9ms), "a");
  // Bytes sent at another rate meanwhile follow at theirs: 2400 baud, 4.17 ms.
  line.Send("cd", {.rate = 2400}, start + 10s + 9ms);
  EXPECT_EQ(line.Receive(start + 10s + 17ms), "b");
  EXPECT_EQ(line.Receive(start + 10s + 22ms), "c");
  EXPECT_EQ(line.ReceiveAll(), "d");

  SerialLine unpaced(std::nullopt, false);
  unpaced.Send("0123456789", sender, start);
  EXPECT_EQ(unpaced.Receive(start), "0123456789");
}

// Each rate makes a character of its format last 10 ms: the parity bit and a second stop bit
// take line time as the data bits do.
TEST(DisplaySerialLineTest, PacesEachCharacterFormatByItsOwnBits) {
  struct Case {
    const char* name;
    LineSettings sender;
  };
  const Case cases[] = {
      {"8N1, 10 bits", {.rate = 1000}},
      {"7E2, 11 bits", {.rate = 1100, .data_bits = 7, .parity = Parity::kEven, .stop_bits = 2}},
      {"8O2, 12 bits", {.rate = 1200, .parity = Parity::kOdd, .stop_bits = 2}},
      {"5N1, 7 bits", {.rate = 700, .data_bits = 5}},
  };
  const Clock::time_point start{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SerialLine line(std::nullopt, true);
    line.Send("0123456789", c.sender, start);
    EXPECT_EQ(line.NextArrival() - start, 10ms);
    EXPECT_EQ(line.Receive(start + 95ms), "012345678");
    EXPECT_EQ(line.QueuedBytes(), 1u);
    EXPECT_EQ(line.Receive(start + 100ms), "9");
    EXPECT_EQ(line.QueuedBytes(), 0u);
  }
}

TEST(DisplaySerialLineTest, GarblesAndCountsBytesAtAnotherRateThanTheModules) {
  const Clock::time_point start{};
  SerialLine line(2400, false);
  EXPECT_EQ(line.StatusText(), "line idle, module at 2400");
  line.Send("ok", {.rate = 2400}, start);
  EXPECT_EQ(line.Receive(start), "ok");
  EXPECT_EQ(line.StatusText(), "line 2400 8N1, module at 2400");
  line.Send(std::string(1, '\0'), {.rate = 9600}, start);
  EXPECT_EQ(line.Receive(start), "\xfe");
  EXPECT_EQ(line.MismatchedBytes(), 1u);
  EXPECT_EQ(line.StatusText(), "line 9600 8N1, module at 2400: rate mismatch, 1 bytes garbled");
  // Every later mismatch adds to the count, also after bytes at the module's rate.
  line.Send("ok", {.rate = 2400}, start);
  line.Send("ab", {.rate = 4800}, start);
  line.Receive(start);
  EXPECT_EQ(line.MismatchedBytes(), 3u);
  EXPECT_EQ(line.StatusText(), "line 4800 8N1, module at 2400: rate mismatch, 3 bytes garbled");

  SerialLine any_rate(std::nullopt, false);
  any_rate.Send("ok", {.rate = 300, .data_bits = 7, .parity = Parity::kOdd}, start);
  EXPECT_EQ(any_rate.Receive(start), "ok");
  EXPECT_EQ(any_rate.StatusText(), "line 300 7O1, module takes any rate");
}

}  // namespace
}  // namespace vantrel::display
