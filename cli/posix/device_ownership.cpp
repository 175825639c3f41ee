/*
 * Reads a device file's owner, group and permission bits with stat and turns them into the hint
 * shown with a permission error. ReadOwnership prefers names from the user and group databases,
 * and PermissionHint either suggests joining dialout or spells out the owner, group and mode.
 */
#include "posix/device_ownership.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cstdio>

namespace vantrel::cli {
namespace {

// "rw-rw----" for 0660.
std::string ModeLetters(unsigned mode) {
  std::string letters;
  // Shifts 6, 3 and 0 take the owner, group and other triplets in that order.
  for (int shift = 6; shift >= 0; shift -= 3) {
    letters += (mode >> shift) & 4 ? 'r' : '-';
    letters += (mode >> shift) & 2 ? 'w' : '-';
    letters += (mode >> shift) & 1 ? 'x' : '-';
  }
  return letters;
}

}  // namespace

std::optional<DeviceOwnership> ReadOwnership(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  // When the user or group has no entry, its number is shown instead.
  const passwd* user = getpwuid(status.st_uid);
  const group* owners = getgrgid(status.st_gid);
  return DeviceOwnership{user != nullptr ? user->pw_name : std::to_string(status.st_uid),
                         owners != nullptr ? owners->gr_name : std::to_string(status.st_gid),
                         static_cast<unsigned>(status.st_mode) & 0777u};
}

std::string PermissionHint(const std::optional<DeviceOwnership>& ownership) {
  if (!ownership) return "";
  if (ownership->group == "dialout") {
    return "hint: the device belongs to the dialout group; join it with\n"
           "  sudo usermod -aG dialout $USER\n"
           "and log in again\n";
  }
  char mode[8];
  // Four octal digits: 0660 prints as "0660".
  std::snprintf(mode, sizeof mode, "%04o", ownership->mode);
  return "hint: the device belongs to user " + ownership->owner + " and group " + ownership->group +
         ", mode " + mode + " (" + ModeLetters(ownership->mode) + ")\n";
}

}  // namespace vantrel::cli
