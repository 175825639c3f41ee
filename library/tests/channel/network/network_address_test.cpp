// Network addresses as the channel reads them to choose the network back-end.
#include "network/network_address.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel {
namespace {

// Each case pairs an address with what ParseNetworkAddress should give, and a null expectation
// means the parse must refuse it. Scheme case is ignored ("RFC2217"), and IPv6 hosts come back
// without their brackets.
TEST(NetworkAddressTest, ReadsHostAndPortOfBothKinds) {
  struct Case {
    const char* name;
    std::optional<NetworkAddress> expected;
  };
  const Case cases[] = {
      {"rfc2217://127.0.0.1:7000", NetworkAddress{NetworkProtocol::kRfc2217, "127.0.0.1", "7000"}},
      {"RFC2217://display.local:2001",
       NetworkAddress{NetworkProtocol::kRfc2217, "display.local", "2001"}},
      {"tcp://[::1]:65535", NetworkAddress{NetworkProtocol::kRawTcp, "::1", "65535"}},
      {"tcp://kiosk:1", NetworkAddress{NetworkProtocol::kRawTcp, "kiosk", "1"}},
      {"rfc2217://127.0.0.1", std::nullopt},
      {"rfc2217://:7000", std::nullopt},
      {"tcp://host:", std::nullopt},
      {"tcp://host:65536", std::nullopt},
      {"tcp://host:0", std::nullopt},
      {"tcp://host:07000", std::nullopt},
      {"tcp://host:70x", std::nullopt},
      {"tcp://host:7000/", std::nullopt},
      {"tcp://::1:7000", std::nullopt},
      {"tcp://[::1]7000", std::nullopt},
      {"/dev/ttyUSB0", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<NetworkAddress> parsed = ParseNetworkAddress(c.name);
    // A mismatch here ends the whole test, not just this case, so later addresses go unchecked
    // until it passes.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    // A refused address has no fields to compare.
    if (!parsed) continue;
    EXPECT_EQ(parsed->protocol, c.expected->protocol);
    EXPECT_EQ(parsed->host, c.expected->host);
    EXPECT_EQ(parsed->port, c.expected->port);
  }
  EXPECT_TRUE(IsNetworkAddress("tcp://host"));
  EXPECT_FALSE(IsNetworkAddress("/dev/pts/3"));
  EXPECT_FALSE(IsNetworkAddress("COM1"));
}

}  // namespace
}  // namespace vantrel
