// A process that connected to a port server and then forked: the child keeps nothing of the
// connection. The port is free for the next client once the parent has gone, whatever the
// child does, and the child's copy of the channel neither writes nor ends its parent's
// connection.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "serial_channel.h"
#include "support/forked_process.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;
using Protocol = test::Ser2netServer::Protocol;

// Whether a client can open address within the time ser2net needs to see an earlier client go.
bool OpensSoon(const std::string& address) {
  const auto give_up = Clock::now() + std::chrono::seconds(5);
  do {
    SerialChannel channel;
    if (channel.OpenDevicePath(address.c_str())) return channel.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < give_up);
  return false;
}

TEST(NetworkForkTest, AChildForkedAfterTheOpenKeepsNothingOfTheConnection) {
  test::PtyPair device({.raw = true});
  test::Ser2netServer server({{Protocol::kRfc2217, device.path()}});
  const std::string address = server.Address(0);

  test::ForkedProcess holding({}, [&] {
    SerialChannel port;
    return port.OpenDevicePath(address.c_str()) ? test::LeftBehind::Fork() : -2;
  });
  {
    const test::LeftBehind idle(holding.AwaitStep());
    ASSERT_GT(idle.pid(), 0);
    holding.Kill(SIGKILL);
    holding.Wait();
    EXPECT_TRUE(OpensSoon(address)) << "the idle child kept the connection up";
  }

  SerialChannel channel;
  ASSERT_TRUE(channel.OpenDevicePath(address.c_str())) << channel.LastError().message();
  const int in_child = test::RunAs("", [&] {
    if (channel.Write("x", 1)) return 1;
    if (channel.LastError() != std::errc::bad_file_descriptor) return 2;
    return channel.Close() ? 0 : 3;
  });
  EXPECT_EQ(in_child, 0) << "1: the child wrote, 2: another error, 3: its close failed";
  ASSERT_TRUE(channel.Write("y", 1)) << channel.LastError().message();
  EXPECT_EQ(device.Read(1), "y");
  EXPECT_TRUE(channel.Close()) << channel.LastError().message();
}

}  // namespace
}  // namespace vantrel
