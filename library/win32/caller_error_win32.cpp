// The caller's error indicator on Windows: the thread's last-error code. The system's own codes
// pass unchanged; the conditions that the library itself finds become the code that Windows uses
// for the same failure.
#include <windows.h>

#include "caller_error.h"

namespace vantrel {
namespace {

DWORD Win32ErrorFor(std::errc condition) {
  struct Equivalent {
    std::errc condition;
    DWORD code;
  };
  static constexpr Equivalent kEquivalents[] = {
      {std::errc::no_such_file_or_directory, ERROR_FILE_NOT_FOUND},
      {std::errc::no_such_device, ERROR_FILE_NOT_FOUND},
      {std::errc::permission_denied, ERROR_ACCESS_DENIED},
      {std::errc::operation_not_permitted, ERROR_ACCESS_DENIED},
      {std::errc::device_or_resource_busy, ERROR_SHARING_VIOLATION},
      {std::errc::inappropriate_io_control_operation, ERROR_NOT_SUPPORTED},
      {std::errc::invalid_argument, ERROR_INVALID_PARAMETER},
      {std::errc::bad_file_descriptor, ERROR_INVALID_HANDLE},
      {std::errc::not_enough_memory, ERROR_NOT_ENOUGH_MEMORY},
      {std::errc::value_too_large, ERROR_INVALID_PARAMETER},
      {std::errc::timed_out, ERROR_TIMEOUT},
      {std::errc::operation_canceled, ERROR_OPERATION_ABORTED},
      {std::errc::io_error, ERROR_GEN_FAILURE},
      {std::errc::no_such_device_or_address, WSAHOST_NOT_FOUND},  // a network port's host
      {std::errc::address_family_not_supported, WSAEAFNOSUPPORT},
      {std::errc::protocol_not_supported, WSAEPROTONOSUPPORT},
      {std::errc::protocol_error, ERROR_INVALID_DATA},
      {std::errc::not_connected, WSAENOTCONN},
      {std::errc::connection_refused, WSAECONNREFUSED},
      {std::errc::connection_reset, WSAECONNRESET},
      {std::errc::connection_aborted, WSAECONNABORTED},
      {std::errc::host_unreachable, WSAEHOSTUNREACH},
      {std::errc::network_unreachable, WSAENETUNREACH},
  };
  for (const Equivalent& equivalent : kEquivalents) {
    if (equivalent.condition == condition) return equivalent.code;
  }
  return ERROR_GEN_FAILURE;
}

}  // namespace

void ReportToCaller(std::error_code error) noexcept {
  const std::error_code portable = PortableError(error);
  // An empty code is the system category's 0, ERROR_SUCCESS. A code of another kind than these
  // two says only that the call failed.
  DWORD code = ERROR_GEN_FAILURE;
  if (portable.category() == std::system_category()) {
    code = static_cast<DWORD>(portable.value());
  } else if (portable.category() == std::generic_category()) {
    code = Win32ErrorFor(static_cast<std::errc>(portable.value()));
  }
  SetLastError(code);
}

}  // namespace vantrel
