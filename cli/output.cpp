#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace vantrel::cli {

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Windows writes at most an unsigned int's worth at a time.
    const size_t piece = std::min<size_t>(bytes.size(), 1u << 30);
    const auto written = write(fd, bytes.data(), static_cast<unsigned>(piece));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int FlushStandardOutput() {
  // An output longer than stdout's buffer met its failed write before this flush, and nothing
  // since had reason to change errno: that write's error is the one to tell.
  const int earlier = std::cout.fail() ? errno : 0;
  errno = 0;
  std::cout.flush();
  int error = std::cout.fail() ? errno : 0;
  // std::cout writes through stdout, which keeps the error of a write that failed earlier.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    if (error == 0) error = errno;
  } else if (!std::cout.fail()) {
    return 0;
  }
  if (error == 0) error = earlier;
  return error != 0 ? error : EIO;
}

void ReportOutputFailure(int error, std::ostream& err) {
  err << "vantrel: standard output: cannot write: " << std::strerror(error) << "\n";
}

}  // namespace vantrel::cli
