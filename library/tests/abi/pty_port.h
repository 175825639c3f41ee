// A pseudo-terminal standing in for a serial port: the library opens the slave as COMn, the
// test reads what arrives at the master and looks at the slave's line settings.
#pragma once

#include <termios.h>

#include <string>

namespace vantrel::abi_test {

class PtyPort {
 public:
  // Maps COM<port> to a new pty's slave through VANTREL_COM<port>.
  explicit PtyPort(int port);
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Reads what arrives until it ends with end; gives up after a generous wait so that a fault
  // fails the test instead of hanging it.
  std::string ReadThrough(const std::string& end);
  termios Settings() const;
  void SetSettings(const termios& settings);

 private:
  int port_;
  int master_ = -1;
  int slave_ = -1;  // kept open so that the line settings outlast the library's close
};

// Every port the tests do not map goes to a path that does not exist, so that no test can reach
// a real device.
void MapEveryPortAway();

}  // namespace vantrel::abi_test
