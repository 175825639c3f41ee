// The Telnet and RFC 2217 codec of network ports, byte by byte.
#include "network/telnet_codec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace vantrel::telnet {
namespace {

using namespace std::string_literals;

// Tests the Telnet and RFC 2217 codec in layers. AppendData escapes data onto the wire and
// DataBytesWithin maps a wire prefix back to whole data bytes. ComPortRequest, BaudRateValue and
// BaudRateOf frame and read COM port commands. Decoder splits incoming bytes into a data count and
// events, with a Feed result that stays false once the stream breaks. ComPortClient builds on
// these, negotiating options through Start, Receive and TakeAnswers and keeping replies and
// suspension. Bytes views a string's own storage without copying, so each span is used only while
// its string lives.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Each within entry is indexed by the length of the wire prefix, so a case has one more entry than
// its wire has bytes. A doubled 0xFF is counted only once both halves are in: for the single 0xFF
// case, one wire byte still gives 0 and two give 1.
TEST(TelnetDataTest, DoublesEvery0xFFAndCountsDataBytesWithinAPrefix) {
  struct Case {
    std::string data;
    std::string wire;
    std::vector<size_t> within;  // data bytes carried whole by the first 0, 1, 2, ... wire bytes
  };
  const Case cases[] = {
      {"", "", {0}},
      {"abc", "abc", {0, 1, 2, 3}},
      {"\xff", "\xff\xff", {0, 0, 1}},
      {"a\xff"
       "b",
       "a\xff\xff"
       "b",
       {0, 1, 1, 2, 3}},
      {"\xff\xff", "\xff\xff\xff\xff", {0, 0, 1, 1, 2}},
      {"\x00\xfe\xff\x01"s, "\x00\xfe\xff\xff\x01"s, {0, 1, 2, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    // Starting from a non-empty string checks that AppendData appends after what is already there
    // rather than replacing it.
    std::string wire = "prefix";
    AppendData(wire, Bytes(c.data));
    EXPECT_EQ(wire, "prefix" + c.wire);
    for (size_t wire_bytes = 0; wire_bytes < c.within.size(); ++wire_bytes) {
      EXPECT_EQ(DataBytesWithin(Bytes(c.data), wire_bytes), c.within[wire_bytes])
          << "first " << wire_bytes << " wire bytes of " << testing::PrintToString(c.wire);
    }
  }
}

TEST(TelnetDataTest, EveryByteValueSurvivesTheWire) {
  std::string data;
  for (int value = 0; value < 256; ++value) data.push_back(static_cast<char>(value));
  std::string wire;
  AppendData(wire, Bytes(data));
  // 256 data bytes plus one, because only 0xFF is doubled; the first 255 values, 0 to 254, pass
  // unchanged.
  EXPECT_EQ(wire.size(), 257u);
  EXPECT_EQ(wire.substr(0, 255), data.substr(0, 255));
  Decoder decoder;
  std::vector<Decoder::Event> events;
  // Decoding the escaped stream gives no events and 256 data bytes, so the doubled 0xFF comes back
  // as a single data byte.
  EXPECT_TRUE(decoder.Feed(Bytes(wire), events));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(decoder.data_bytes(), 256u);
}

TEST(ComPortRequestTest, FramesTheCommandWithItsValueEscaped) {
  struct Case {
    ComPortCommand command;
    std::vector<uint8_t> value;
    std::string wire;
  };
  // The 2400 case shows the rate's value as four bytes, high byte first, ending 0x09 0x60.
  const Case cases[] = {
      {ComPortCommand::kSetBaudRate, BaudRateValue(2400),
       "\xff\xfa\x2c\x01\x00\x00\x09\x60\xff\xf0"s},
      {ComPortCommand::kSetBaudRate, BaudRateValue(0), "\xff\xfa\x2c\x01\x00\x00\x00\x00\xff\xf0"s},
      // A rate with a byte 255 in it has that byte doubled.
      {ComPortCommand::kSetBaudRate, BaudRateValue(65280),
       "\xff\xfa\x2c\x01\x00\x00\xff\xff\x00\xff\xf0"s},
      {ComPortCommand::kSetDataSize, {8}, "\xff\xfa\x2c\x02\x08\xff\xf0"s},
      {ComPortCommand::kSetParity, {kParityNone}, "\xff\xfa\x2c\x03\x01\xff\xf0"s},
      {ComPortCommand::kSetStopSize, {kStopSizeOnePointFive}, "\xff\xfa\x2c\x04\x03\xff\xf0"s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComPortRequest(c.command, c.value), c.wire);
  }
}

TEST(ComPortRequestTest, ReadsTheRateOfAReply) {
  for (const uint32_t rate : {0u, 300u, 2400u, 65280u, 4000000u, 0xffffffffu}) {
    EXPECT_EQ(BaudRateOf(BaudRateValue(rate)), rate);
  }
  // Values of three and five bytes both give nullopt, so only a four-byte value is read as a rate.
  EXPECT_EQ(BaudRateOf(std::vector<uint8_t>{0, 9, 0x60}), std::nullopt);
  EXPECT_EQ(BaudRateOf(std::vector<uint8_t>{0, 0, 0, 9, 0x60}), std::nullopt);
}

// data_bytes is the decoder's running count after the whole input, and intact is what Feed is
// expected to report.
struct DecoderCase {
  const char* name;
  std::string input;
  size_t data_bytes;
  std::vector<Decoder::Event> events;
  bool intact;
};

// gtest uses this overload to print a failing parameter by its name instead of dumping its raw
// bytes.
void PrintTo(const DecoderCase& c, std::ostream* out) {
  *out << c.name;
}

// Events are compared as text so that a mismatch prints readably. The final branch assumes a
// Command: std::get throws if the variant holds any other alternative.
std::string Describe(const Decoder::Event& event) {
  if (const auto* n = std::get_if<Decoder::Negotiation>(&event)) {
    return "negotiation " + std::to_string(n->verb) + " " + std::to_string(n->option);
  }
  if (const auto* s = std::get_if<Decoder::Subnegotiation>(&event)) {
    std::string text = "subnegotiation " + std::to_string(s->option) + ":";
    // Appended in two steps: g++ 12 at -O3 takes " " + to_string for an overlapping copy.
    for (const uint8_t byte : s->value) {
      text += ' ';
      text += std::to_string(byte);
    }
    return text;
  }
  return "command " + std::to_string(std::get<Decoder::Command>(event).code);
}

std::vector<std::string> Describe(const std::vector<Decoder::Event>& events) {
  std::vector<std::string> described;
  for (const Decoder::Event& event : events) described.push_back(Describe(event));
  return described;
}

// The three last cases bound kLongestValue on decoded bytes: exactly the limit is accepted, while
// the limit plus an escaped 0xFF is one byte over and breaks the stream.
const DecoderCase kDecoderCases[] = {
    {"data", "abc", 3, {}, true},
    {"doubled 0xFF is data",
     "a\xff\xff"
     "b",
     3,
     {},
     true},
    {"negotiation", "x\xff\xfb\x03y", 2, {Decoder::Negotiation{kWill, kSuppressGoAhead}}, true},
    {"COM port reply",
     "\xff\xfa\x2c\x65\x00\x00\x09\x60\xff\xf0"s,
     0,
     {Decoder::Subnegotiation{kComPortOption, {101, 0, 0, 9, 0x60}}},
     true},
    {"0xFF inside a value",
     "\xff\xfa\x2c\x65\x00\x00\xff\xff\x00\xff\xf0"s,
     0,
     {Decoder::Subnegotiation{kComPortOption, {101, 0, 0, 0xff, 0}}},
     true},
    {"NOP and GA", "\xff\xf1\xff\xf9", 0, {Decoder::Command{241}, Decoder::Command{249}}, true},
    {"SE without SB", "ab\xff\xf0", 2, {}, false},
    {"undefined command", "\xff\x11", 0, {}, false},
    {"EOR, an option never agreed", "\xff\xef", 0, {}, false},
    {"IAC and no SE inside a subnegotiation", "\xff\xfa\x2c\x01\xff\x01\xff\xf0", 0, {}, false},
    {"the event before a break still counts",
     "\xff\xfd\x2c\xff\x11",
     0,
     {Decoder::Negotiation{kDo, kComPortOption}},
     false},
    {"an overlong value",
     "\xff\xfa\x2c" + std::string(Decoder::kLongestValue + 1, 'x'),
     0,
     {},
     false},
    {"the longest value and an escaped 0xFF",
     "\xff\xfa\x2c" + std::string(Decoder::kLongestValue, 'x') + "\xff\xff\xff\xf0",
     0,
     {},
     false},
    {"the longest value",
     "\xff\xfa\x2c" + std::string(Decoder::kLongestValue, 'x') + "\xff\xf0",
     0,
     {Decoder::Subnegotiation{kComPortOption, std::vector<uint8_t>(Decoder::kLongestValue, 'x')}},
     true},
};

class DecoderTest : public testing::TestWithParam<DecoderCase> {};

TEST_P(DecoderTest, SplitsDataFromCommandsInOneReadOrByteByByte) {
  const DecoderCase& c = GetParam();
  // Each case runs whole and then split into single bytes, so results must not depend on where
  // reads split escapes or subnegotiations.
  for (const bool byte_by_byte : {false, true}) {
    SCOPED_TRACE(byte_by_byte ? "byte by byte" : "in one read");
    Decoder decoder;
    std::vector<Decoder::Event> events;
    bool intact = true;
    if (byte_by_byte) {
      for (size_t i = 0; i < c.input.size(); ++i) {
        // Feed comes before the && so every byte is still fed after a failure; intact keeps any
        // earlier false.
        intact = decoder.Feed(Bytes(c.input).subspan(i, 1), events) && intact;
      }
    } else {
      intact = decoder.Feed(Bytes(c.input), events);
    }
    EXPECT_EQ(intact, c.intact);
    EXPECT_EQ(decoder.data_bytes(), c.data_bytes);
    EXPECT_EQ(Describe(events), Describe(c.events));
    // A broken stream stays broken.
    if (!c.intact) {
      // After a break, even plain data is refused, so Feed does not recover on its own.
      EXPECT_FALSE(decoder.Feed(Bytes("plain"), events));
    }
  }
}

// Test names are built from the case names with everything but letters and digits dropped. gtest
// accepts only such characters and rejects duplicates, so case names must stay distinct after
// stripping.
INSTANTIATE_TEST_SUITE_P(Streams, DecoderTest, testing::ValuesIn(kDecoderCases),
                         [](const testing::TestParamInfo<DecoderCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             // The cast avoids passing a negative char to isalnum, which is
                             // undefined.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST(ComPortClientTest, AsksForBinaryGoAheadSuppressionAndTheComPortOption) {
  ComPortClient client;
  // Start returns all opening requests as one string, and both agreements stay pending until the
  // server answers.
  EXPECT_EQ(client.Start(), "\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03\xff\xfb\x2c"s);
  EXPECT_EQ(client.ComPort(), Agreement::kPending);
  EXPECT_EQ(client.Binary(), Agreement::kPending);
}

// What ser2net 4.3 sends on a new connection: it offers and asks for SUPPRESS-GO-AHEAD, offers
// ECHO and asks the client not to echo, and asks for BINARY both ways and the COM port option.
TEST(ComPortClientTest, AgreesWithSer2netsOpeningAndRefusesOnlyItsEcho) {
  ComPortClient client;
  client.Start();
  EXPECT_TRUE(client.Receive(Bytes(
      "\xff\xfb\x03\xff\xfd\x03\xff\xfb\x01\xff\xfe\x01\xff\xfd\x00\xff\xfb\x00\xff\xfd\x2c"s)));
  // Only the echo offer gets an answer, a refusal, because the rest agree with what Start asked.
  // TakeAnswers drains its buffer, so the second call is empty.
  EXPECT_EQ(client.TakeAnswers(), "\xff\xfe\x01"s);
  EXPECT_EQ(client.TakeAnswers(), "");
  EXPECT_EQ(client.ComPort(), Agreement::kOn);
  EXPECT_EQ(client.Binary(), Agreement::kOn);
  // ser2net repeats its DO SUPPRESS-GO-AHEAD once the client's WILL arrives: no answer, no loop.
  EXPECT_TRUE(client.Receive(Bytes("\xff\xfd\x03"s)));
  EXPECT_EQ(client.TakeAnswers(), "");
}

// An answer goes out only when an agreement changes. Repeats and refusals of options that were
// never on get none, and options nobody asked for are refused.
TEST(ComPortClientTest, AnswersOnlyChangesOfState) {
  struct Case {
    const char* name;
    std::string received;
    std::string answers;
    Agreement com_port;
    Agreement binary;
  };
  const Case cases[] = {
      {"COM port refused", "\xff\xfe\x2c", "", Agreement::kOff, Agreement::kPending},
      {"COM port granted twice", "\xff\xfd\x2c\xff\xfd\x2c", "", Agreement::kOn,
       Agreement::kPending},
      {"COM port granted, then withdrawn", "\xff\xfd\x2c\xff\xfe\x2c", "\xff\xfc\x2c",
       Agreement::kOff, Agreement::kPending},
      {"withdrawn, then granted again", "\xff\xfe\x2c\xff\xfd\x2c", "\xff\xfb\x2c", Agreement::kOn,
       Agreement::kPending},
      {"binary refused", "\xff\xfe\x00"s, "", Agreement::kPending, Agreement::kOff},
      {"options not asked for", "\xff\xfd\x18\xff\xfb\x01\xff\xfb\x2c",
       "\xff\xfc\x18\xff\xfe\x01\xff\xfe\x2c", Agreement::kPending, Agreement::kPending},
      {"refusals of options never on", "\xff\xfc\x18\xff\xfe\x18", "", Agreement::kPending,
       Agreement::kPending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComPortClient client;
    client.Start();
    EXPECT_TRUE(client.Receive(Bytes(c.received)));
    EXPECT_EQ(client.TakeAnswers(), c.answers);
    EXPECT_EQ(client.ComPort(), c.com_port);
    EXPECT_EQ(client.Binary(), c.binary);
  }
}

// Reply is empty between a Request and the server's reply to that command. It then holds the
// reply's value until the next Request for the same command clears it.
TEST(ComPortClientTest, KeepsEachRequestsReplyUntilTheNextRequest) {
  ComPortClient client;
  client.Start();
  client.Request(ComPortCommand::kSetBaudRate, BaudRateValue(2400));
  EXPECT_FALSE(client.Reply(ComPortCommand::kSetBaudRate));
  // Notifications and replies to other commands change nothing here; data around them is data.
  EXPECT_TRUE(
      client.Receive(Bytes("ab\xff\xfa\x2c\x6b\x00\xff\xf0\xff\xfa\x2c\x66\x08\xff\xf0"
                           "c\xff\xfa\x2c\x65\x00\x00\x09\x60\xff\xf0"s)));
  // ASSERT rather than EXPECT, because the next line dereferences the reply.
  ASSERT_TRUE(client.Reply(ComPortCommand::kSetBaudRate));
  EXPECT_EQ(*client.Reply(ComPortCommand::kSetBaudRate), BaudRateValue(2400));
  EXPECT_EQ(*client.Reply(ComPortCommand::kSetDataSize), std::vector<uint8_t>{8});
  client.Request(ComPortCommand::kSetBaudRate, BaudRateValue(9600));
  EXPECT_FALSE(client.Reply(ComPortCommand::kSetBaudRate));
}

// Two notifications set and clear the suspension; neither is answered or counted as data.
TEST(ComPortClientTest, StopsSendingBetweenSuspendAndResume) {
  ComPortClient client;
  client.Start();
  EXPECT_FALSE(client.Suspended());
  EXPECT_TRUE(client.Receive(Bytes("\xff\xfa\x2c\x6c\xff\xf0"s)));
  EXPECT_TRUE(client.Suspended());
  EXPECT_TRUE(client.Receive(Bytes("\xff\xfa\x2c\x6d\xff\xf0"s)));
  EXPECT_FALSE(client.Suspended());
}

TEST(ComPortClientTest, TakesInWhatCameBeforeABreak) {
  ComPortClient client;
  client.Start();
  // Receive reports the break, yet the negotiation before it has already taken effect, as ComPort
  // shows.
  EXPECT_FALSE(client.Receive(Bytes("\xff\xfd\x2c\xff\x11\xff\xfd\x00"s)));
  EXPECT_EQ(client.ComPort(), Agreement::kOn);
  EXPECT_EQ(client.Binary(), Agreement::kPending);
  // The request after the break is never applied, so Binary stays pending, and later input is
  // still refused.
  EXPECT_FALSE(client.Receive(Bytes("\xff\xfd\x00"s)));
}

}  // namespace
}  // namespace vantrel::telnet
