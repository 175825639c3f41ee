// Who may open a device file on Linux, for the hint that goes with a permission denied.
#pragma once

#include <optional>
#include <string>

namespace vantrel::cli {

// Who may open a device, as stat tells it.
struct DeviceOwnership {
  std::string owner;  // the owner's user name, or its number when it has none
  std::string group;  // the group's name, or its number
  unsigned mode = 0;  // the permission bits (0777 at most)
};

// The ownership of path (links followed), or nothing when stat cannot tell.
std::optional<DeviceOwnership> ReadOwnership(const std::string& path);

// What to do about a device that this user may not open, as lines for a message: join the
// dialout group when that is the device's group, otherwise who owns it and its mode, so that
// the real cause shows. Nothing when the ownership is unknown.
std::string PermissionHint(const std::optional<DeviceOwnership>& ownership);

}  // namespace vantrel::cli
