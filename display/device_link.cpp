#include "device_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::display {
namespace {

// The target of the link at path, or nothing when path is no link.
std::string LinkTarget(const std::string& path) {
  char buffer[4096];
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

bool IsLinkLeftBehind(const std::string& path, const std::string& own_device) {
  const std::string target = LinkTarget(path);
  const std::string prefix = "/dev/pts/";
  if (target.size() <= prefix.size() || target.compare(0, prefix.size(), prefix) != 0 ||
      target.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
    return false;
  }
  if (target == own_device) return true;
  struct stat status {};
  return lstat(target.c_str(), &status) != 0 && errno == ENOENT;
}

bool MakeLink(const std::string& target, const std::string& path) {
  if (symlink(target.c_str(), path.c_str()) == 0) return true;
  if (errno != EEXIST) return false;
  if (!IsLinkLeftBehind(path, target)) {
    errno = EEXIST;  // what the caller reports, not what the look at the link met
    return false;
  }
  return unlink(path.c_str()) == 0 && symlink(target.c_str(), path.c_str()) == 0;
}

}  // namespace

std::unique_ptr<DeviceLink> DeviceLink::Make(const std::string& path, const std::string& device,
                                             std::string& error) {
  if (!MakeLink(device, path)) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<DeviceLink>(new DeviceLink(path, device));
}

DeviceLink::DeviceLink(std::string path, std::string device)
    : path_(std::move(path)), device_(std::move(device)) {}

DeviceLink::~DeviceLink() {
  if (LinkTarget(path_) == device_) unlink(path_.c_str());
}

}  // namespace vantrel::display
