// The pseudo-terminal pair that stands in for the module's serial port.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "serial_line.h"

namespace vantrel::display {

// Owns both ends of a pseudo-terminal. Senders open the slave by its path; the module reads
// the master. The slave stays open here too, so that a sender closing the port never leaves
// the master without a slave (which would make its reads fail with EIO).
class VirtualPort {
 public:
  // Creates the pair with the slave in raw mode. Returns null and sets error on failure.
  static std::unique_ptr<VirtualPort> Open(std::string& error);
  ~VirtualPort();
  VirtualPort(const VirtualPort&) = delete;
  VirtualPort& operator=(const VirtualPort&) = delete;

  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slave_path_; }
  // Puts the slave back into raw mode when a sender has turned output processing on, so that
  // the next sender's bytes arrive unchanged.
  void KeepRaw();
  // The line settings the sender has put on the slave (rate, data bits, parity, stop bits).
  LineSettings SenderSettings() const;
  // Stops the sender's writes to the slave (they wait, as for a full driver queue) or lets
  // them go on; the bytes already written stay readable. A hold is put on again each time it is
  // asked for, as a sender may have lifted it (tcflow TCOON).
  void HoldSender(bool hold);
  // How many bytes the sender has written that the master has yet to read: those the terminal's
  // input buffer holds, up to 4 KiB.
  size_t WaitingBytes() const;
  // Gives the slave's device to group and sets its permission bits to mode, each when given, so
  // that a user other than ours can open it. Returns false and sets error on failure.
  bool SetAccess(std::optional<gid_t> group, std::optional<mode_t> mode, std::string& error);

 private:
  VirtualPort(int master, int slave, std::string slave_path);
  int master_;
  int slave_;
  std::string slave_path_;
  bool holding_ = false;
};

}  // namespace vantrel::display
