// The exported functions on a port served over the network: COMn maps to the RFC 2217 address of
// a real ser2net, whose device is a pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <string>

#include "loaded_library.h"
#include "ole_text.h"
#include "support/com_port_server.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "support/tcp_server.h"

namespace vantrel::abi_test {
namespace {

using namespace std::string_literals;
using test::PtyPair;
using test::ScopedPortMapping;
using test::Ser2netServer;

TEST(NetworkPortAbiTest, OpensThroughRfc2217AtTheRateWith8N1AndSendsEveryByte) {
  PtyPair device({.raw = true});
  Ser2netServer server({{Ser2netServer::Protocol::kRfc2217, device.path()}});
  const ScopedPortMapping com4(4, server.Address(0));

  ASSERT_EQ(Library().ser_open(4, 2400), -1);
  // ser2net puts its port back as it found it once the client has gone: look while it is open.
  const termios settings = device.Settings();
  EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B2400));
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
  Library().ser_send_bv(CallerText("<CLS>Hi<255,0,255><13,10>").get());
  // Read before the close: ser2net flushes its port when the client goes.
  EXPECT_EQ(device.Read(8), "\x0cHi\xff\0\xff\r\n"s);
  EXPECT_EQ(Library().ser_close(), -1);
}

// A server that keeps its port at 9600 whatever it is asked, at 7 data bits, even parity and two
// stop bits to begin with: the open succeeds all the same and puts back every part of 8N1.
TEST(NetworkPortAbiTest, AnOpenWhoseRateTheServerRefusesStillSetsTheFraming) {
  std::atomic<char> data_size = 7;
  std::atomic<char> parity = 3;     // even
  std::atomic<char> stop_size = 2;  // two
  {
    test::TcpServer server(
        test::ComPortServer({.answer = [&](uint8_t command, const std::string& value) {
          if (command == 1) return "\0\0\x25\x80"s;
          std::atomic<char>* setting = command == 2   ? &data_size
                                       : command == 3 ? &parity
                                       : command == 4 ? &stop_size
                                                      : nullptr;
          if (setting != nullptr && value.size() == 1 && value[0] != 0) *setting = value[0];
          return value;
        }}));
    const ScopedPortMapping com5(5, server.Address("rfc2217"));
    EXPECT_EQ(Library().ser_open(5, 2400), -1);
    EXPECT_EQ(Library().ser_close(), -1);
  }
  EXPECT_EQ(data_size, 8);
  EXPECT_EQ(parity, 1);  // none
  EXPECT_EQ(stop_size, 1);
}

TEST(NetworkPortAbiTest, APortNobodyServesDoesNotOpen) {
  const ScopedPortMapping com6(6, "rfc2217://127.0.0.1:" + std::to_string(test::FreeTcpPort()));
  EXPECT_EQ(Library().ser_open(6, 9600), 0);
  const ScopedPortMapping com7(7, "tcp://no-such-host.invalid:4001");
  EXPECT_EQ(Library().ser_open(7, 9600), 0);
}

}  // namespace
}  // namespace vantrel::abi_test
