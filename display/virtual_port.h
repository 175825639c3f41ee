// The pseudo-terminal pair that stands in for the module's serial port.
#pragma once

#include <memory>
#include <string>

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

 private:
  VirtualPort(int master, int slave, std::string slave_path);
  int master_;
  int slave_;
  std::string slave_path_;
};

}  // namespace vantrel::display
