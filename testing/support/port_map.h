// Which device each port COMn is in a test (Linux): the serial channel finds COMn's device in the
// environment variable VANTREL_COMn. A test maps every port it uses, and every other one to a
// path where nothing is, so that no test can reach a real serial port.
//
//   MapEveryPortAway();              // once, for this process
//   PtyPort com3(3);                 // COM3 is a pseudo-terminal while com3 lives
//   SER_OPEN(3, 9600);
//   EXPECT_EQ(com3.ReadThrough("end"), "...end");
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pty_pair.h"

namespace vantrel::test {

// A device path where nothing is: a port mapped to it cannot be opened.
inline constexpr char kNoDevice[] = "/nonexistent/vantrel-test-port";

// "VANTREL_COM3" for port 3.
std::string PortVariable(int port);

// Maps every port a port name can reach (COM1 to COM255, not only the eight that the library
// accepts) to kNoDevice in this process's environment.
void MapEveryPortAway();

// The environment settings ("VANTREL_COMn=device") for a child process: the ports in devices to
// their devices, every other one that a port name can reach to kNoDevice.
std::vector<std::string> PortEnvironment(const std::map<int, std::string>& devices);

// Maps COM<port> to device in this process's environment for as long as it lives; afterwards the
// port maps to what it mapped to before.
class ScopedPortMapping {
 public:
  ScopedPortMapping(int port, const std::string& device);
  ~ScopedPortMapping();
  ScopedPortMapping(const ScopedPortMapping&) = delete;
  ScopedPortMapping& operator=(const ScopedPortMapping&) = delete;

 private:
  std::string variable_;
  std::optional<std::string> previous_;
};

// A pseudo-terminal mapped as COM<port> for as long as it lives.
class PtyPort : public PtyPair {
 public:
  explicit PtyPort(int port, Options options = {}) : PtyPair(options), mapping_(port, path()) {}

 private:
  ScopedPortMapping mapping_;
};

}  // namespace vantrel::test
