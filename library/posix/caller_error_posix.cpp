// The caller's error indicator on Linux: errno.
#include <cerrno>

#include "caller_error.h"

namespace vantrel {

void ReportToCaller(std::error_code error) noexcept {
  const std::error_code portable = PortableError(error);
  // Both categories hold errno values here, and an empty code is 0. A code of another kind says
  // only that the call failed.
  const bool is_errno = portable.category() == std::generic_category() ||
                        portable.category() == std::system_category();
  errno = is_errno ? portable.value() : EIO;
}

}  // namespace vantrel
