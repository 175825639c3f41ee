// The exported functions on a port: pseudo-terminals stand in for COMn.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "loaded_library.h"
#include "ole_text.h"
#include "support/port_map.h"

namespace vantrel::abi_test {
namespace {

using namespace std::string_literals;
using test::MapEveryPortAway;
using test::PtyPort;

// Written raw after what a test sends, so that a read knows where the sending ended and sees
// every stray byte before it.
const std::string kEnd = "~end~";

class PortsMappedAway : public testing::Environment {
 public:
  void SetUp() override { MapEveryPortAway(); }
};
[[maybe_unused]] testing::Environment* const ports_mapped_away =
    testing::AddGlobalTestEnvironment(new PortsMappedAway);

class PortTest : public testing::Test {
 protected:
  void TearDown() override { Library().ser_close(); }

  static void SendEnd() { Library().ser_rawsend_bv(CallerText(kEnd).get()); }
};

TEST_F(PortTest, OpensAtTheRateWith8N1AndSendsTheTranslatedBytes) {
  struct Case {
    int32_t port;
    int32_t baud_rate;
    speed_t speed;
  };
  const Case cases[] = {{1, 1200, B1200}, {3, 2400, B2400}, {6, 4800, B4800}, {8, 9600, B9600}};
  for (const Case& c : cases) {
    SCOPED_TRACE("COM" + std::to_string(c.port) + " at " + std::to_string(c.baud_rate));
    PtyPort port(c.port);
    // A previous user left the line at another rate, with parity and two stop bits.
    termios previous = port.Settings();
    cfsetspeed(&previous, B300);
    previous.c_cflag |= PARENB | PARODD | CSTOPB;
    port.SetSettings(previous);

    ASSERT_EQ(Library().ser_open(c.port, c.baud_rate), -1);
    const termios settings = port.Settings();
    EXPECT_EQ(cfgetospeed(&settings), c.speed);
    EXPECT_EQ(cfgetispeed(&settings), c.speed);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);

    Library().ser_send_bv(CallerText("<CLS>Hi\0<13,10>"s).get());
    SendEnd();
    EXPECT_EQ(Library().ser_close(), -1);
    EXPECT_EQ(port.ReadThrough(kEnd), "\x0cHi\0\r\n"s + kEnd);
  }
}

TEST_F(PortTest, RefusedArgumentsOpenNothing) {
  PtyPort first(1);
  PtyPort last(8);
  PtyPort ninth(9);  // a port that the name COM9 would reach, were 9 let through
  struct Case {
    int32_t port;
    int32_t baud_rate;
  };
  for (const Case& c : {Case{0, 9600}, Case{9, 9600}, Case{-1, 9600}, Case{1, 19200}, Case{1, 0},
                        Case{1, 9601}, Case{8, 0}}) {
    EXPECT_EQ(Library().ser_open(c.port, c.baud_rate), 0)
        << "port " << c.port << ", rate " << c.baud_rate;
    Library().ser_rawsend_bv(CallerText("stray").get());
  }
  for (int32_t n : {1, 8}) {
    ASSERT_EQ(Library().ser_open(n, 9600), -1);
    SendEnd();
  }
  Library().ser_close();
  EXPECT_EQ(first.ReadThrough(kEnd), kEnd);
  EXPECT_EQ(last.ReadThrough(kEnd), kEnd);
  EXPECT_EQ(ninth.Read(1, std::chrono::milliseconds(200)), "");
}

TEST_F(PortTest, SendsWithoutAnOpenPortAndNullTextsSendNothing) {
  PtyPort port(2);
  CallerText text("<65>text");
  OwnedText variable("<65>text");
  Library().ser_send_bv(text.get());
  Library().ser_rawsend_bv(text.get());
  Library().ser_rawsend(variable.variable());
  Library().ser_send(variable.variable());
  EXPECT_EQ(BytesOf(variable.get()), "Atext");

  ASSERT_EQ(Library().ser_open(2, 2400), -1);
  VNTRLK05_TEXT null_text = nullptr;
  Library().ser_send_bv(nullptr);
  Library().ser_rawsend_bv(nullptr);
  Library().ser_send(&null_text);
  Library().ser_rawsend(&null_text);
  Library().ser_send(nullptr);
  Library().ser_rawsend(nullptr);
  EXPECT_EQ(null_text, nullptr);
  SendEnd();
  Library().ser_close();
  EXPECT_EQ(port.ReadThrough(kEnd), kEnd);
}

TEST_F(PortTest, RawSendsWriteTheBytesUnchanged) {
  PtyPort port(4);
  ASSERT_EQ(Library().ser_open(4, 4800), -1);
  Library().ser_rawsend_bv(CallerText("<CLS><65>\0<13,10>"s).get());
  OwnedText variable("<7>");
  const VNTRLK05_TEXT held = variable.get();
  Library().ser_rawsend(variable.variable());
  EXPECT_EQ(variable.get(), held);
  SendEnd();
  Library().ser_close();
  EXPECT_EQ(port.ReadThrough(kEnd), "<CLS><65>\0<13,10><7>"s + kEnd);
}

TEST_F(PortTest, SendByReferenceWritesWhatItLeavesInTheVariable) {
  PtyPort port(5);
  ASSERT_EQ(Library().ser_open(5, 1200), -1);
  OwnedText variable("<BS>x<60>65>\0"s);
  Library().ser_send(variable.variable());
  EXPECT_EQ(BytesOf(variable.get()), "\x08xA\0"s);
  SendEnd();
  Library().ser_close();
  EXPECT_EQ(port.ReadThrough(kEnd), "\x08xA\0"s + kEnd);
}

// The library holds one port: opening another, or the same one again, closes the one it held.
TEST_F(PortTest, OpeningAgainClosesThePortHeldBefore) {
  PtyPort first(1);
  PtyPort second(2);
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  ASSERT_EQ(Library().ser_open(2, 9600), -1);
  Library().ser_rawsend_bv(CallerText("to 2").get());
  SendEnd();
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  Library().ser_rawsend_bv(CallerText("to 1").get());
  SendEnd();
  // A refused open after a good one leaves no port open.
  EXPECT_EQ(Library().ser_open(3, 9600), 0);
  Library().ser_rawsend_bv(CallerText("to none").get());
  Library().ser_close();
  EXPECT_EQ(first.ReadThrough(kEnd), "to 1" + kEnd);
  EXPECT_EQ(second.ReadThrough(kEnd), "to 2" + kEnd);
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  SendEnd();
  Library().ser_close();
  EXPECT_EQ(first.ReadThrough(kEnd), kEnd);
}

}  // namespace
}  // namespace vantrel::abi_test
