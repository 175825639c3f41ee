// Why an exported function failed, as errno tells it (Linux): every kind of failure of an open
// and of a send, against real pseudo-terminals, files and servers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "loaded_library.h"
#include "ole_text.h"
#include "sends.h"
#include "support/com_port_server.h"
#include "support/eventually.h"
#include "support/forked_process.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/tcp_server.h"
#include "support/temporary_folder.h"

namespace vantrel::abi_test {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;
using test::ScopedPortMapping;

// errno as a call leaves it, named for the failure messages.
std::string Described(int error) {
  return std::to_string(error) + " (" + std::strerror(error) + ")";
}

class ErrnoTest : public testing::Test {
 protected:
  void TearDown() override { Library().ser_close(); }
};

TEST_F(ErrnoTest, AFailedOpenSaysWhy) {
  const test::TemporaryFolder folder("vantrel-errno");
  const std::string file = folder.Write("file", "not a port").string();
  PtyPair held;
  // Another program's open, which holds the port with its lock.
  const int holder = open(held.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_NE(holder, -1);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

  struct Case {
    const char* failure;
    int32_t port;
    int32_t baud_rate;
    std::string device;
    int expected;
  };
  const Case cases[] = {
      {"port number out of range", 9, 9600, "", EINVAL},
      {"rate not offered", 2, 19200, "", EINVAL},
      {"no such device", 3, 9600, test::kNoDevice, ENOENT},
      {"a file, not a terminal", 4, 9600, file, ENOTTY},
      {"a directory", 5, 9600, folder.path().string(), EISDIR},
      {"held by another program", 6, 9600, held.path(), EBUSY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    const ScopedPortMapping mapping(c.port, c.device.empty() ? test::kNoDevice : c.device);
    errno = EDOM;
    EXPECT_EQ(Library().ser_open(c.port, c.baud_rate), 0);
    EXPECT_EQ(errno, c.expected) << Described(errno);
  }
  close(holder);
}

// A port that the user may not open: the pseudo-terminal's mode lets nobody but root in, and the
// open runs as an ordinary user.
TEST_F(ErrnoTest, AnOpenWithoutPermissionSaysSo) {
  test::PtyPort port(2);
  ASSERT_EQ(chmod(port.path().c_str(), 0), 0);
  const int error = test::RunAs(test::NonRootUser(), [] {
    errno = EDOM;
    return Library().ser_open(2, 9600) == 0 ? errno : -1;
  });
  EXPECT_EQ(error, EACCES) << Described(error);
}

TEST_F(ErrnoTest, AFailedNetworkOpenSaysWhy) {
  // A server that takes the connection and never says a word: no RFC 2217 negotiation comes.
  std::atomic<bool> done = false;
  test::TcpServer silent([&](int) {
    while (!done) std::this_thread::sleep_for(10ms);
  });
  const test::RaiseOnExit end_silence(done);
  // A server that hangs up at once, as one that serves another client does.
  test::TcpServer hanging_up([](int) {});
  // Telnet servers that refuse the COM port option, and one that talks nonsense.
  test::TcpServer no_com_port(test::Greeting(std::string("\xff\xfd\x00\xff\xfe\x2c", 6)));
  test::TcpServer nonsense(test::Greeting("\xff\x11"));
  struct Case {
    std::string address;
    int expected;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1:" + std::to_string(test::FreeTcpPort()), ECONNREFUSED},
      {"tcp://127.0.0.1", EINVAL},
      // The name is reserved never to exist (RFC 6761).
      {"tcp://no-such-host.invalid:4001", ENXIO},
      {silent.Address("rfc2217"), ETIMEDOUT},
      {hanging_up.Address("rfc2217"), EBUSY},
      {no_com_port.Address("rfc2217"), EPROTONOSUPPORT},
      {nonsense.Address("rfc2217"), EPROTO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const ScopedPortMapping com7(7, c.address);
    errno = EDOM;
    EXPECT_EQ(Library().ser_open(7, 9600), 0);
    EXPECT_EQ(errno, c.expected) << Described(errno);
  }
}

// A raw TCP server that ends the connection once the port is open: the send finds it closed.
TEST_F(ErrnoTest, ASendOverAConnectionThatTheServerEndedSaysSo) {
  std::atomic<bool> hang_up = false;
  test::TcpServer server([&](int) {
    while (!hang_up) std::this_thread::sleep_for(10ms);
  });
  const test::RaiseOnExit end(hang_up);
  const ScopedPortMapping com8(8, server.Address("tcp"));
  ASSERT_EQ(Library().ser_open(8, 9600), -1);
  hang_up = true;
  std::this_thread::sleep_for(200ms);
  errno = EDOM;
  Library().ser_send_bv(CallerText("<65>text").get());
  EXPECT_EQ(errno, ECONNRESET) << Described(errno);
}

// A raw TCP server that ends the connection once it has read the text, before the close: the
// text may not have left its port, so the close fails (and releases the port all the same).
TEST_F(ErrnoTest, ACloseAfterTheServerEndedTheConnectionSaysSo) {
  std::atomic<bool> sent = false;
  std::atomic<bool> gone = false;
  test::TcpServer server([&](int fd) {
    test::ReadSome(fd);
    // The send ends once the server's system has the text; the server ends the connection after.
    while (!sent) std::this_thread::sleep_for(10ms);
    shutdown(fd, SHUT_RDWR);
    gone = true;
  });
  const test::RaiseOnExit end(sent);
  const ScopedPortMapping com8(8, server.Address("tcp"));
  ASSERT_EQ(Library().ser_open(8, 9600), -1);
  errno = EDOM;
  Library().ser_rawsend_bv(CallerText("text").get());
  ASSERT_EQ(errno, 0) << Described(errno);
  sent = true;
  ASSERT_TRUE(test::Eventually([&] { return gone.load(); }));
  errno = EDOM;
  EXPECT_EQ(Library().ser_close(), -1);
  EXPECT_EQ(errno, ECONNRESET) << Described(errno);
}

// errno as send leaves it, with another value before it.
int SendError(const Send& send, const std::string& bytes) {
  errno = EDOM;
  send.call(bytes);
  return errno;
}

TEST_F(ErrnoTest, ASendWithNoPortOpenSaysSo) {
  for (const Send& send : kSends) {
    SCOPED_TRACE(send.name);
    EXPECT_EQ(SendError(send, "text"), EBADF) << Described(errno);
    EXPECT_EQ(SendError(send, ""), EBADF) << Described(errno);
  }
  for (auto* send_by_address : {Library().ser_send, Library().ser_rawsend}) {
    errno = EDOM;
    send_by_address(nullptr);
    EXPECT_EQ(errno, EINVAL) << Described(errno);
  }
}

// Every call that does what it was asked leaves errno at 0.
TEST_F(ErrnoTest, ACallThatSucceedsClearsErrno) {
  test::PtyPort port(1, {.raw = true});
  errno = EDOM;
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  EXPECT_EQ(errno, 0) << Described(errno);
  for (const Send& send : kSends) {
    EXPECT_EQ(SendError(send, "<65>"), 0) << send.name << ": " << Described(errno);
    EXPECT_EQ(SendError(send, ""), 0) << send.name << ": " << Described(errno);
  }
  EXPECT_EQ(port.Read(10), "A<65>A<65>");
  errno = EDOM;
  Library().free_string(Library().ser_versinfo());
  EXPECT_EQ(errno, 0) << Described(errno);
  errno = EDOM;
  EXPECT_EQ(Library().ser_close(), -1);
  EXPECT_EQ(errno, 0) << Described(errno);
}

// A pseudo-terminal that nobody reads, filled up: a send waits for room until its deadline
// (about a second for a short text) or until the far end hangs up.
TEST_F(ErrnoTest, AFailedSendSaysWhy) {
  struct Case {
    const char* failure;
    std::chrono::milliseconds hang_up_after;  // negative: the far end stays
    int expected;
  };
  const Case cases[] = {
      {"nobody takes the bytes before the deadline", -1ms, ETIMEDOUT},
      {"the device goes during the send", 300ms, EIO},
      {"the device went before the send", 0ms, EIO},
  };
  for (const Send& send : kSends) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(send.name) + ": " + c.failure);
      test::PtyPort port(3);
      ASSERT_EQ(Library().ser_open(3, 9600), -1);
      port.Fill('f');
      if (c.hang_up_after == 0ms) port.CloseMaster();
      // Taken before the far end's clock starts: the hang-up comes no sooner than
      // hang_up_after from here, and a send that waited for it took at least that long.
      const auto start = std::chrono::steady_clock::now();
      std::thread far_end([&] {
        if (c.hang_up_after <= 0ms) return;
        std::this_thread::sleep_for(c.hang_up_after);
        port.CloseMaster();
      });
      const int error = SendError(send, "<65>text");
      const auto waited = std::chrono::steady_clock::now() - start;
      far_end.join();
      EXPECT_EQ(error, c.expected) << Described(error);
      if (c.hang_up_after > 0ms) {
        EXPECT_GE(waited, c.hang_up_after);
      }
      // The port stays open after a failed send, and closes.
      errno = EDOM;
      EXPECT_EQ(Library().ser_close(), -1);
      EXPECT_EQ(errno, 0) << Described(errno);
    }
  }
}

}  // namespace
}  // namespace vantrel::abi_test
