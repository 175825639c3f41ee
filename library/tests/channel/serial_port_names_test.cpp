// The port names "COM" and a number, as every platform reads them.
#include "serial_port_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace vantrel {
namespace {

TEST(SerialPortNames, ComAndANumberFromOneToTheHighestIsAPortName) {
  struct Case {
    const char* name;
    std::optional<unsigned> port;
  };
  // The table bounds the accepted form: any letter case ("com8"), a number from 1 to 255 with no
  // leading zero, sign or trailing characters, and null yields no port.
  const Case cases[] = {
      {"COM1", 1},
      {"com8", 8},
      {"COM10", 10},
      {"COM255", 255},
      {"COM256", std::nullopt},
      {"COM0", std::nullopt},
      {"COM", std::nullopt},
      {"COM01", std::nullopt},
      {"COM1x", std::nullopt},
      {"COM-1", std::nullopt},
      {"LPT1", std::nullopt},
      {"/dev/pts/1", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // Null is streamed as "null" because streaming a null char pointer is undefined.
    EXPECT_EQ(ParsePortName(c.name), c.port) << (c.name == nullptr ? "null" : c.name);
  }
}

}  // namespace
}  // namespace vantrel
