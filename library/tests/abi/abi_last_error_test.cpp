// Why an exported function failed, as GetLastError() tells it (Windows, under Wine). ptyhost runs
// the test with COM1 on a pseudo-terminal that it captures, COM3 and COM6 on pseudo-terminals
// that nobody reads, COM4 on one that it reads; the far end of COM4 or COM6 hangs up when the test
// makes the file COMn.hangup in the capture folder. Every other port maps to a directory.
//
// No port maps to a path where nothing is: Wine takes such a port for its default device,
// /dev/ttyS<n-1>, which no test may open. "No such device" is tested on Linux alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "loaded_library.h"
#include "ole_text.h"
#include "sends.h"

namespace vantrel::abi_test {
namespace {

using namespace std::chrono_literals;

// The Windows path of a file in ptyhost's capture folder (see serial_channel_wine_test.cpp: the
// \\?\ prefix keeps "COM1.bin" from naming the port COM1).
std::string CapturePath(const std::string& name) {
  const char* dir = std::getenv("VANTREL_CAPTURE_DIR");
  std::string path = std::string("\\\\?\\Z:") + (dir == nullptr ? "" : dir) + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string ReadCapture(const std::string& name) {
  std::ifstream file(CapturePath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool CaptureExists(const std::string& name) {
  return GetFileAttributesA(CapturePath(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Waits a few seconds at most for ptyhost to act.
template <typename Condition>
bool Await(Condition&& condition) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// Tells ptyhost to hang up the far end of port (1 to 8) and waits until it has.
void HangUp(int port) {
  const std::string name = "COM" + std::to_string(port);
  std::ofstream(CapturePath(name + ".hangup")) << "hang up\n";
  ASSERT_TRUE(Await([&] { return CaptureExists(name + ".gone"); })) << name;
}

// Writes to port until the pseudo-terminal behind it, which nobody reads, takes no more: blocks
// while it takes them whole, then single bytes, until one is not taken before the time-out. The
// port is opened a second time beside the library's handle, which Wine allows; filled before the
// library's open, it would be emptied again, since the open discards what the driver holds.
void Fill(const char* port) {
  HANDLE handle = CreateFileA(port, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
  COMMTIMEOUTS timeouts{};
  timeouts.WriteTotalTimeoutConstant = 300;
  ASSERT_TRUE(SetCommTimeouts(handle, &timeouts));
  for (const DWORD size : {4096, 1}) {
    const std::string block(size, 'f');
    DWORD taken = 0;
    while (WriteFile(handle, block.data(), size, &taken, nullptr) && taken == size) {
    }
  }
  CloseHandle(handle);
}

class LastErrorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VANTREL_CAPTURE_DIR"), nullptr) << "run this test under ptyhost";
  }
  void TearDown() override { Library().ser_close(); }
};

TEST_F(LastErrorTest, AFailedOpenSaysWhy) {
  struct Case {
    const char* failure;
    int32_t port;
    int32_t baud_rate;
    DWORD expected;
  };
  const Case cases[] = {
      {"port number out of range", 9, 9600, ERROR_INVALID_PARAMETER},
      {"rate not offered", 1, 19200, ERROR_INVALID_PARAMETER},
      {"a directory", 2, 9600, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    SetLastError(ERROR_BAD_ENVIRONMENT);
    EXPECT_EQ(Library().ser_open(c.port, c.baud_rate), 0);
    EXPECT_EQ(GetLastError(), c.expected);
  }
}

// The last-error code as send leaves it, with another code before it.
DWORD SendError(const Send& send, const std::string& bytes) {
  SetLastError(ERROR_BAD_ENVIRONMENT);
  send.call(bytes);
  return GetLastError();
}

TEST_F(LastErrorTest, ASendWithNoPortOpenSaysSo) {
  for (const Send& send : kSends) {
    SCOPED_TRACE(send.name);
    EXPECT_EQ(SendError(send, "text"), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SendError(send, ""), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  for (auto* send_by_address : {Library().ser_send, Library().ser_rawsend}) {
    SetLastError(ERROR_BAD_ENVIRONMENT);
    send_by_address(nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

// Every call that does what it was asked leaves the last-error code at 0.
TEST_F(LastErrorTest, ACallThatSucceedsClearsTheLastError) {
  SetLastError(ERROR_BAD_ENVIRONMENT);
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  EXPECT_EQ(GetLastError(), 0u);
  for (const Send& send : kSends) {
    EXPECT_EQ(SendError(send, "<65>"), 0u) << send.name;
    EXPECT_EQ(SendError(send, ""), 0u) << send.name;
  }
  SetLastError(ERROR_BAD_ENVIRONMENT);
  Library().free_string(Library().ser_versinfo());
  EXPECT_EQ(GetLastError(), 0u);
  SetLastError(ERROR_BAD_ENVIRONMENT);
  EXPECT_EQ(Library().ser_close(), -1);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_TRUE(Await([] { return ReadCapture("COM1.bin") == "A<65>A<65>"; }))
      << ReadCapture("COM1.bin");
}

// COM3's pseudo-terminal, filled up, takes nothing more: each send waits until its deadline,
// about a second for a short text. A timed-out send discards what the driver holds, which on a
// pseudo-terminal is all that is waiting: it is filled again before each send.
TEST_F(LastErrorTest, ASendThatNobodyTakesTimesOut) {
  ASSERT_EQ(Library().ser_open(3, 9600), -1);
  for (const Send& send : kSends) {
    Fill("COM3");
    EXPECT_EQ(SendError(send, "<65>text"), static_cast<DWORD>(ERROR_TIMEOUT)) << send.name;
  }
}

// The far end hangs up after the open: before a send, or, on COM6, which nobody reads, while a
// send waits for room.
TEST_F(LastErrorTest, ASendToADeviceThatWentSaysSo) {
  ASSERT_EQ(Library().ser_open(4, 9600), -1);
  HangUp(4);
  for (const Send& send : kSends) {
    EXPECT_EQ(SendError(send, "<65>text"), static_cast<DWORD>(ERROR_NOT_READY)) << send.name;
  }

  ASSERT_EQ(Library().ser_open(6, 9600), -1);
  Fill("COM6");
  std::thread far_end([] {
    std::this_thread::sleep_for(300ms);
    HangUp(6);
  });
  const DWORD error = SendError(kSends[0], "<65>text");
  far_end.join();
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_READY));
}

// VANTREL_TRACE, read by the DLL at each SER_OPEN: the session opened under it is traced, every
// byte sent included; a trace file that cannot be opened fails the open and sends nothing.
// (Last in the file: it adds to COM1's capture, which the tests above read whole.)
TEST_F(LastErrorTest, TheTraceVariableTracesTheSessionOrFailsTheOpen) {
  const std::string trace_path = CapturePath("trace.log");
  ASSERT_EQ(_putenv_s("VANTREL_TRACE", trace_path.c_str()), 0);
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  ASSERT_EQ(_putenv_s("VANTREL_TRACE", ""), 0);
  SetLastError(ERROR_BAD_ENVIRONMENT);
  Library().ser_rawsend_bv(CallerText("traced").get());
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(Library().ser_close(), -1);
  const std::string trace = ReadCapture("trace.log");
  for (const char* entry :
       {" open ", " opened: ok\n", " set baud rate 9600: ok\n", " write 6 bytes\n", "|traced|\n",
        " write took 6 of 6 bytes, ", " closed: ok\n"}) {
    EXPECT_NE(trace.find(entry), std::string::npos) << entry << " in:\n" << trace;
  }

  ASSERT_EQ(_putenv_s("VANTREL_TRACE", CapturePath("no-such-folder\\trace.log").c_str()), 0);
  SetLastError(ERROR_BAD_ENVIRONMENT);
  EXPECT_EQ(Library().ser_open(1, 9600), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_EQ(_putenv_s("VANTREL_TRACE", ""), 0);
  Library().ser_rawsend_bv(CallerText("stray").get());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
}  // namespace vantrel::abi_test
