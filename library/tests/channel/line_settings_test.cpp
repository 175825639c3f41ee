// The line settings (line_settings.h and the channel's typed settings) against a real
// pseudo-terminal, through the Linux back-end's system-call seam: which termios flags each
// setting writes, in which order the sequence applies them, and what a refused one leaves.
#include "line_settings.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cerrno>
#include <string>
#include <vector>

#include "serial_channel.h"
#include "support/pty_pair.h"
#include "support/scoped_serial_calls.h"

namespace vantrel {
namespace {

// The channel opens the slave of a pseudo-terminal; the test sets and reads the slave's
// settings through a descriptor of its own.
class LineSettingsTest : public ::testing::Test {
 protected:
  termios SlaveAttributes() { return pty_.Settings(); }

  test::PtyPair pty_;
  const int slave_ = pty_.slave();
  const std::string path_ = pty_.path();
  SerialChannel channel_;
};

// The blocks that tcsetattr was given, for the flags that a pseudo-terminal does not keep.
std::vector<termios> g_set_blocks;
std::vector<char> g_calls;  // 'g' tcgetattr, 's' tcsetattr

void RecordAttributeCalls(test::ScopedSerialCalls& seam) {
  seam.calls().tcgetattr = [](int fd, termios* attributes) {
    g_calls.push_back('g');
    return RealSerialCalls().tcgetattr(fd, attributes);
  };
  seam.calls().tcsetattr = [](int fd, int when, const termios* attributes) {
    g_calls.push_back('s');
    g_set_blocks.push_back(*attributes);
    return RealSerialCalls().tcsetattr(fd, when, attributes);
  };
  g_set_blocks.clear();
  g_calls.clear();
}

TEST_F(LineSettingsTest, SettingSequenceLeavesRateAndFormatAndKeepsFlowControl) {
  struct Case {
    uint32_t baud_rate;
    speed_t expected;
  };
  for (const Case& c : {Case{1200, B1200}, Case{9600, B9600}, Case{115200, B115200}}) {
    SCOPED_TRACE(c.baud_rate);
    // The previous user left another rate, two stop bits, hardware and software flow control and
    // cooked processing.
    termios before = SlaveAttributes();
    cfsetspeed(&before, B4800);
    before.c_cflag |= CSTOPB | CRTSCTS | PARENB;
    before.c_iflag |= IXON | IXOFF | ICRNL | INPCK;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ISIG;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before), 0);

    ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str())) << channel_.LastError().message();
    {
      test::ScopedSerialCalls seam;
      RecordAttributeCalls(seam);
      EXPECT_EQ(ApplyLineSettings(channel_, c.baud_rate, WhenBaudRateRefused::kStop),
                std::error_code());
      EXPECT_EQ(channel_.LastError(), std::error_code()) << "a setting failed";
    }

    const termios after = SlaveAttributes();
    EXPECT_EQ(cfgetospeed(&after), c.expected);
    EXPECT_EQ(cfgetispeed(&after), c.expected);
    EXPECT_EQ(after.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(after.c_iflag & INPCK, 0u);
    EXPECT_NE(after.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(after.c_iflag & (IXON | IXOFF), tcflag_t{IXON | IXOFF});
    // Raw: no output processing, line editing, echo or signal characters.
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_iflag & ICRNL, 0u);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), 0u);

    // Four read-modify-write cycles; the queue sizes make no call. A pseudo-terminal always
    // reports CS8 without parity, so the format is checked in the block that was written.
    EXPECT_EQ(std::string(g_calls.begin(), g_calls.end()), "gsgsgsgs");
    ASSERT_EQ(g_set_blocks.size(), 4u);
    const termios& byte_size = g_set_blocks[1];
    EXPECT_EQ(byte_size.c_cflag & CSIZE, tcflag_t{CS8});
    EXPECT_EQ(byte_size.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(byte_size.c_iflag & INPCK, 0u);
    EXPECT_NE(byte_size.c_cflag & CRTSCTS, 0u);
    EXPECT_TRUE(channel_.Close());
  }
}

// Each typed setting writes its own termios flags; byte size also resets the framing.
TEST_F(LineSettingsTest, TypedSettingsWriteTheirFlags) {
  struct Case {
    const char* name;
    bool (*apply)(SerialChannel&);
    tcflag_t cflag_mask, cflag;
    tcflag_t iflag_mask, iflag;
  };
  const tcflag_t kFraming = CSIZE | CSTOPB | PARENB | PARODD;
  const Case cases[] = {
      {"5 data bits", [](SerialChannel& c) { return c.SetByteSize(DataBits::kFive); }, kFraming,
       CS5, INPCK, 0},
      {"6 data bits", [](SerialChannel& c) { return c.SetByteSize(DataBits::kSix); }, kFraming, CS6,
       INPCK, 0},
      {"7 data bits", [](SerialChannel& c) { return c.SetByteSize(DataBits::kSeven); }, kFraming,
       CS7, INPCK, 0},
      {"8 data bits", [](SerialChannel& c) { return c.SetByteSize(DataBits::kEight); }, kFraming,
       CS8, INPCK, 0},
      {"two stop bits", [](SerialChannel& c) { return c.SetStopBits(StopBits::kTwo); }, CSTOPB,
       CSTOPB, 0, 0},
      {"one stop bit", [](SerialChannel& c) { return c.SetStopBits(StopBits::kOne); }, CSTOPB, 0, 0,
       0},
      {"parity check on", [](SerialChannel& c) { return c.SetParityCheck(ParityCheck::kOn); }, 0, 0,
       INPCK, INPCK},
      {"parity check off", [](SerialChannel& c) { return c.SetParityCheck(ParityCheck::kOff); }, 0,
       0, INPCK, 0},
  };
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from the opposite of what the setting writes.
    termios before = SlaveAttributes();
    before.c_cflag = (before.c_cflag & ~c.cflag_mask) | (~c.cflag & c.cflag_mask & ~CSIZE) | CS8;
    before.c_iflag = (before.c_iflag & ~c.iflag_mask) | (~c.iflag & c.iflag_mask);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &before), 0);
    {
      test::ScopedSerialCalls seam;
      RecordAttributeCalls(seam);
      EXPECT_TRUE(c.apply(channel_)) << channel_.LastError().message();
    }
    ASSERT_EQ(g_set_blocks.size(), 1u);
    EXPECT_EQ(g_set_blocks[0].c_cflag & c.cflag_mask, c.cflag);
    EXPECT_EQ(g_set_blocks[0].c_iflag & c.iflag_mask, c.iflag);
  }
  // termios has no one and a half stop bits: refused before any change.
  {
    test::ScopedSerialCalls seam;
    RecordAttributeCalls(seam);
    EXPECT_FALSE(channel_.SetStopBits(StopBits::kOnePointFive));
    EXPECT_EQ(channel_.LastError(), std::errc::invalid_argument);
    EXPECT_TRUE(g_calls.empty());
  }
  EXPECT_TRUE(channel_.Close());
}

// The library applies every setting whatever the port refuses; the command-line sender stops at
// a refused baud rate. Either way the baud rate's error is what comes back.
TEST_F(LineSettingsTest, LineSettingsGoOnOrStopAtARefusedBaudRate) {
  struct Case {
    WhenBaudRateRefused when_refused;
    const char* expected_calls;  // after the refused baud rate's tcgetattr and tcsetattr
  };
  for (const Case& c :
       {Case{WhenBaudRateRefused::kGoOn, "gsgsgs"}, Case{WhenBaudRateRefused::kStop, ""}}) {
    SCOPED_TRACE(c.expected_calls);
    ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
    {
      test::ScopedSerialCalls seam;
      RecordAttributeCalls(seam);
      // The first tcsetattr, the baud rate's, is refused.
      seam.calls().tcsetattr = [](int fd, int when, const termios* attributes) {
        g_calls.push_back('s');
        if (g_calls.size() == 2) return errno = EIO, -1;
        return RealSerialCalls().tcsetattr(fd, when, attributes);
      };
      EXPECT_EQ(ApplyLineSettings(channel_, 9600, c.when_refused), std::errc::io_error);
    }
    EXPECT_EQ(std::string(g_calls.begin(), g_calls.end()), "gs" + std::string(c.expected_calls));
    EXPECT_TRUE(channel_.IsOpen());
    EXPECT_TRUE(channel_.Close());
  }
  // A baud rate that takes gives no error.
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  EXPECT_EQ(ApplyLineSettings(channel_, 2400, WhenBaudRateRefused::kStop), std::error_code());
  const termios after = SlaveAttributes();
  EXPECT_EQ(cfgetospeed(&after), speed_t{B2400});
  EXPECT_TRUE(channel_.Close());
}

TEST_F(LineSettingsTest, RefusedSettingLeavesThePortAsItWasAndTheChannelOpen) {
  ASSERT_TRUE(channel_.OpenDevicePath(path_.c_str()));
  ASSERT_TRUE(channel_.SetBaudRate(2400));
  struct Case {
    const char* name;
    bool fail_get;
  };
  for (const Case& c : {Case{"tcgetattr", true}, Case{"tcsetattr", false}}) {
    SCOPED_TRACE(c.name);
    {
      test::ScopedSerialCalls seam;
      if (c.fail_get) {
        seam.calls().tcgetattr = [](int, termios*) { return errno = EIO, -1; };
      } else {
        seam.calls().tcsetattr = [](int, int, const termios*) { return errno = EIO, -1; };
      }
      EXPECT_FALSE(channel_.SetBaudRate(9600));
      EXPECT_EQ(channel_.LastError(), std::errc::io_error);
    }
    EXPECT_TRUE(channel_.IsOpen());
    const termios now = SlaveAttributes();
    EXPECT_EQ(cfgetospeed(&now), speed_t{B2400});
  }
  EXPECT_TRUE(channel_.Close());
}

}  // namespace
}  // namespace vantrel
