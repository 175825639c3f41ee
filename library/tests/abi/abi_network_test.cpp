// The exported functions on a port served over the network: COMn maps to the RFC 2217 address of
// a real ser2net, whose device is a pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "loaded_library.h"
#include "ole_text.h"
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

TEST(NetworkPortAbiTest, APortNobodyServesDoesNotOpen) {
  const ScopedPortMapping com6(6, "rfc2217://127.0.0.1:" + std::to_string(test::FreeTcpPort()));
  EXPECT_EQ(Library().ser_open(6, 9600), 0);
  const ScopedPortMapping com7(7, "tcp://no-such-host.invalid:4001");
  EXPECT_EQ(Library().ser_open(7, 9600), 0);
}

}  // namespace
}  // namespace vantrel::abi_test
