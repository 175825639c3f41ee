// How a network write counts the data bytes the server has acknowledged, apart from any socket:
// Telnet's doubled 0xFF, answers put between the pieces, and bytes queued before the write.
#include "network/outgoing_write.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::string_literals;

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(OutgoingWriteTest, CountsTheDataBytesTheServerHasAcknowledged) {
  struct Case {
    const char* name;
    std::string data;
    bool rfc2217;
    std::string answers;  // put in line before the data
    size_t queued_before;
    size_t queued_after;  // what the socket holds once everything is handed over
    std::string wire;     // what goes to the socket
    size_t acknowledged;  // data bytes
  };
  const Case cases[] = {
      {"raw, all acknowledged", "abcdef", false, "", 0, 0, "abcdef", 6},
      {"raw, four still queued", "abcdef", false, "", 0, 4, "abcdef", 2},
      {"raw, behind bytes of an earlier write", "abcdef", false, "", 100, 104, "abcdef", 2},
      {"a doubled 0xFF counts once both halves are in", "a\xff"s + "b", true, "", 0, 2,
       "a\xff\xff"s + "b", 1},
      {"both halves in", "a\xff"s + "b", true, "", 0, 1, "a\xff\xff"s + "b", 2},
      {"an answer ahead carries no data", "abcd", true, "\xff\xfb\x03", 0, 5,
       "\xff\xfb\x03"s + "abcd", 0},
      {"past the answer", "abcd", true, "\xff\xfb\x03", 0, 2, "\xff\xfb\x03"s + "abcd", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = Bytes(c.data);
    OutgoingWrite out(data, c.rfc2217, c.queued_before);
    out.AddAnswers(c.answers);
    std::string wire;
    while (!out.AllHanded()) {
      if (out.Pending() == 0) out.EncodeNextPiece();
      // The socket takes one byte at a time and acknowledges none of this write's yet.
      wire.push_back(*out.next());
      out.Handed(1, c.queued_before + wire.size());
    }
    EXPECT_EQ(wire, c.wire);
    EXPECT_EQ(out.DataAcknowledged(), 0u);
    out.NoteUnacknowledged(c.queued_after);
    EXPECT_EQ(out.DataAcknowledged(), c.acknowledged);
  }
}

TEST(OutgoingWriteTest, EncodesALongWriteInPieces) {
  const std::vector<uint8_t> data(OutgoingWrite::kPiece + 10, 'p');
  OutgoingWrite out(data, false, 0);
  out.EncodeNextPiece();
  EXPECT_EQ(out.Pending(), OutgoingWrite::kPiece);
  EXPECT_FALSE(out.AllEncoded());
  out.Handed(out.Pending(), 0);
  out.EncodeNextPiece();
  EXPECT_EQ(out.Pending(), 10u);
  EXPECT_TRUE(out.AllEncoded());
  EXPECT_FALSE(out.AllHanded());
  out.Handed(10, 0);
  EXPECT_TRUE(out.AllHanded());
  EXPECT_EQ(out.DataAcknowledged(), data.size());
}

}  // namespace
}  // namespace vantrel
