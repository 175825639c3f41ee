// A symlink to the display's device, so that senders can be given a path of their own choosing.
#pragma once

#include <memory>
#include <string>

namespace vantrel::display {

// Owns the link for one run and removes it at the end.
class DeviceLink {
 public:
  // Makes path a symlink to device. A link that an earlier display, killed before it could
  // remove it, left behind is replaced: one to a pseudo-terminal that is gone, or whose number
  // the system has given to this display again (given to another program, it is theirs).
  // Anything else at path is refused. Returns null and sets error on failure.
  static std::unique_ptr<DeviceLink> Make(const std::string& path, const std::string& device,
                                          std::string& error);
  // Removes the link, unless another run has put its own in its place meanwhile.
  ~DeviceLink();
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

 private:
  DeviceLink(std::string path, std::string device);
  std::string path_;
  std::string device_;
};

}  // namespace vantrel::display
