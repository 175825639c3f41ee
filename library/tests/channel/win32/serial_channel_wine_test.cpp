// The Windows serial channel under Wine, run by ptyhost with COM1 mapped to a pseudo-terminal:
// what the channel sets and writes is read back from ptyhost's capture of that port. COM3 is a
// pseudo-terminal that nobody reads, COM4 one that nobody reads until the test says so; COM2 is
// mapped to a directory, which cannot be opened as a port.
//
// Wine cannot show every behaviour of the channel: it does not refuse a second open of a device
// that a handle holds without sharing, its SetupComm accepts any size without effect, and each
// handle starts with time-outs of its own, so that restoring them at close cannot be seen.
// Exclusive opens are tested on Linux against the Linux backend; here the queue sizes are only
// called.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "serial_channel.h"
#include "serial_port.h"
#include "support/load_margin.h"

namespace vantrel {
namespace {

// The Windows path of a file in ptyhost's capture directory; Wine maps Z: to the Unix root.
// Windows takes any name "COM1.<extension>" for the port COM1 itself; the \\?\ prefix turns
// that off, so that the capture file is read and not the port.
std::string CapturePath(const char* name) {
  const char* dir = std::getenv("VANTREL_CAPTURE_DIR");
  if (dir == nullptr) return {};
  std::string path = std::string("\\\\?\\Z:") + dir + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string ReadCapture(const char* name) {
  std::ifstream file(CapturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ptyhost notes what reaches the port a moment after it happens: wait for it, a few seconds at
// most, and return what is there then.
std::string AwaitCapture(const char* name, const std::string& expected) {
  std::string seen;
  for (int attempt = 0; attempt < 100; ++attempt) {
    seen = ReadCapture(name);
    if (seen == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return seen;
}

// As AwaitCapture, until the capture ends with end.
std::string AwaitCaptureEnding(const char* name, const std::string& end) {
  std::string seen;
  for (int attempt = 0; attempt < 100; ++attempt) {
    seen = ReadCapture(name);
    if (seen.ends_with(end)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return seen;
}

class WineChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VANTREL_CAPTURE_DIR"), nullptr) << "run this test under ptyhost";
  }
  SerialChannel channel_;
};

// Leaves COM1 as another program might: 4800 baud, 7 data bits, even parity, two stop bits,
// hardware flow control.
void LeavePortInAnotherState() {
  HANDLE handle = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  DCB state{};
  state.DCBlength = sizeof state;
  ASSERT_TRUE(GetCommState(handle, &state));
  state.BaudRate = 4800;
  state.ByteSize = 7;
  state.Parity = EVENPARITY;
  state.fParity = TRUE;
  state.StopBits = TWOSTOPBITS;
  state.fOutxCtsFlow = TRUE;
  state.fRtsControl = RTS_CONTROL_HANDSHAKE;
  EXPECT_TRUE(SetCommState(handle, &state)) << GetLastError();
  CloseHandle(handle);
}

DCB PortState() {
  DCB state{};
  state.DCBlength = sizeof state;
  HANDLE handle = CreateFileA("COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  EXPECT_TRUE(GetCommState(handle, &state));
  CloseHandle(handle);
  return state;
}

TEST_F(WineChannelTest, SettingsWriteCloseAndReopen) {
  // Each call switches the error boxes off for itself only: the process's mode comes back.
  const UINT error_mode = SEM_NOGPFAULTERRORBOX;
  SetErrorMode(error_mode);
  LeavePortInAnotherState();
  // A pseudo-terminal keeps 8 data bits and no parity whatever it is told.
  EXPECT_EQ(AwaitCapture("COM1.termios", "speed=4800 data=8 parity=none stop=2 crtscts=1\n"),
            "speed=4800 data=8 parity=none stop=2 crtscts=1\n");

  ASSERT_TRUE(channel_.Open("COM1")) << channel_.LastError().message();
  EXPECT_TRUE(channel_.SetBaudRate(9600));
  EXPECT_TRUE(channel_.SetByteSize(DataBits::kEight));
  EXPECT_TRUE(channel_.SetParityCheck(ParityCheck::kOff));
  EXPECT_TRUE(channel_.SetStopBits(StopBits::kOne));
  // Wine's SetupComm is a stub: these show only that the calls succeed.
  EXPECT_TRUE(channel_.SetOutputBufferSize(1024));
  EXPECT_TRUE(channel_.SetInputBufferSize(1024));
  EXPECT_EQ(AwaitCapture("COM1.termios", "speed=9600 data=8 parity=none stop=1 crtscts=1\n"),
            "speed=9600 data=8 parity=none stop=1 crtscts=1\n");

  const std::string bytes("\0A\0\n\r\xff\x11\x13Z", 9);
  size_t written = 99;
  EXPECT_TRUE(channel_.Write("", 0, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(channel_.Write(bytes.data(), bytes.size(), &written));
  EXPECT_EQ(written, bytes.size());
  EXPECT_TRUE(channel_.Close());
  EXPECT_FALSE(channel_.IsOpen());
  EXPECT_EQ(AwaitCapture("COM1.bin", bytes), bytes);

  const DCB state = PortState();
  EXPECT_EQ(state.BaudRate, 9600u);
  EXPECT_EQ(state.ByteSize, 8);
  EXPECT_EQ(state.Parity, NOPARITY);
  EXPECT_EQ(state.StopBits, ONESTOPBIT);
  EXPECT_TRUE(state.fOutxCtsFlow);

  ASSERT_TRUE(channel_.Open("COM1")) << channel_.LastError().message();
  EXPECT_TRUE(channel_.Write("again", 5));
  EXPECT_TRUE(channel_.Close());
  EXPECT_EQ(AwaitCapture("COM1.bin", bytes + "again"), bytes + "again");
  EXPECT_FALSE(channel_.Open("COM2"));
  EXPECT_EQ(GetErrorMode(), error_mode);
}

TEST_F(WineChannelTest, ClosedChannelRefusesEverythingButClose) {
  EXPECT_TRUE(channel_.Close());
  EXPECT_FALSE(channel_.SetBaudRate(9600));
  EXPECT_FALSE(channel_.SetByteSize(DataBits::kEight));
  EXPECT_FALSE(channel_.SetParityCheck(ParityCheck::kOff));
  EXPECT_FALSE(channel_.SetStopBits(StopBits::kOne));
  EXPECT_FALSE(channel_.SetOutputBufferSize(1024));
  EXPECT_FALSE(channel_.SetInputBufferSize(1024));
  EXPECT_FALSE(channel_.Write("x", 1));
  EXPECT_EQ(channel_.LastError(), std::errc::bad_file_descriptor);
  EXPECT_TRUE(channel_.Close());
}

// COM3 is a pseudo-terminal that nobody reads: once it is full, a write waits until the write
// time-out that the channel set from the write's length and the baud rate ends it.
TEST_F(WineChannelTest, WriteThatNobodyTakesEndsAtItsDeadline) {
  ASSERT_TRUE(channel_.Open("COM3")) << channel_.LastError().message();
  // 256 KiB at 4,000,000 baud: 656 ms on the wire, 2,312 ms allowed, a time-out of 2,281 ms.
  ASSERT_TRUE(channel_.SetBaudRate(4000000));
  const std::string bytes(256 * 1024, 'w');
  const std::chrono::milliseconds limit = WriteTimeLimit(bytes.size(), 4000000);
  ASSERT_EQ(limit, std::chrono::milliseconds(2281));
  size_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(channel_.Write(bytes.data(), bytes.size(), &written));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(channel_.LastError(), std::errc::timed_out);
  EXPECT_LT(written, bytes.size());
  // The write ends at the time-out the channel set (Windows' timer ticks are 15.6 ms), and late
  // by no more than the machine's load delays it.
  EXPECT_GE(waited, limit - std::chrono::milliseconds(100));
  EXPECT_LE(waited, limit + test::LoadMargin(std::chrono::milliseconds(40)));
  EXPECT_TRUE(channel_.IsOpen());
  EXPECT_TRUE(channel_.Close());
}

// COM4 is a pseudo-terminal that nobody reads until the test makes the file that tells ptyhost
// to. What the driver still holds of a write that timed out is dropped: after a close, the next
// text comes right after what the far end had already taken in (at most its line discipline's
// 4 KiB), not after the rest of the old text.
TEST_F(WineChannelTest, TimedOutWriteLeavesNothingToGoOutLater) {
  ASSERT_TRUE(channel_.Open("COM4")) << channel_.LastError().message();
  ASSERT_TRUE(channel_.SetBaudRate(4000000));
  const std::string old_text(64 * 1024, 'o');
  size_t written = 0;
  EXPECT_FALSE(channel_.Write(old_text.data(), old_text.size(), &written));
  EXPECT_EQ(channel_.LastError(), std::errc::timed_out);
  ASSERT_GT(written, 4096u) << "the driver held nothing back";
  EXPECT_TRUE(channel_.Close());

  std::ofstream(CapturePath("COM4.resume")) << "read\n";
  ASSERT_TRUE(channel_.Open("COM4")) << channel_.LastError().message();
  EXPECT_TRUE(channel_.Write("new", 3)) << channel_.LastError().message();
  EXPECT_TRUE(channel_.Close());
  const std::string seen = AwaitCaptureEnding("COM4.bin", "new");
  ASSERT_TRUE(seen.ends_with("new")) << seen.size() << " bytes came";
  const size_t stale = seen.size() - 3;
  EXPECT_EQ(seen.find_first_not_of('o'), stale);
  EXPECT_LE(stale, 4096u);
}

TEST_F(WineChannelTest, UnmappedPortDoesNotOpen) {
  EXPECT_FALSE(channel_.Open("COM2"));
  EXPECT_FALSE(channel_.IsOpen());
  EXPECT_NE(channel_.LastError().value(), 0);
}

}  // namespace
}  // namespace vantrel
