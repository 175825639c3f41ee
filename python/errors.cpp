#include "errors.h"

#include <pybind11/pybind11.h>

#include <cerrno>

#include "network/network_address.h"
#include "platform.h"

namespace vantrel::python {
namespace {

namespace py = pybind11;

// error as an errno value, or 0 when it is none (a network or channel error of its own).
int GenericErrno(std::error_code error) {
  const std::error_code as_errno = cli::AsErrno(error);
  return as_errno.category() == std::generic_category() ? as_errno.value() : 0;
}

}  // namespace

int ErrnoOf(cli::ExitStatus status, std::error_code error) {
  using cli::ExitStatus;
  const int generic = GenericErrno(error);
  switch (status) {
    case ExitStatus::kNoSuchDevice:
      return ENOENT;
    case ExitStatus::kBusy:
      return EBUSY;
    case ExitStatus::kPermissionDenied:
      return EACCES;
    case ExitStatus::kNotSerialDevice:
      return ENOTTY;
    case ExitStatus::kWriteTimedOut:
      return ETIMEDOUT;
    case ExitStatus::kDeviceGone:
      // A server that closed the connection is ConnectionResetError; a device, an I/O error.
      return error == NetworkError::kConnectionClosed || generic == ECONNRESET ? ECONNRESET : EIO;
    case ExitStatus::kHostNotFound:
      // As the library reports it.
      return error == NetworkError::kMalformedAddress ? EINVAL : ENXIO;
    case ExitStatus::kNoConnection:
      // A server that never answered timed out; refused and unreachable keep their own value.
      return error == NetworkError::kNoAnswer ? ETIMEDOUT : (generic != 0 ? generic : ECONNREFUSED);
    case ExitStatus::kProtocolFailure:
      return EPROTO;
    default:
      return generic != 0 ? generic : EIO;
  }
}

std::string MessageText(std::string message) {
  constexpr std::string_view kProgram = "vantrel: ";
  if (message.starts_with(kProgram)) message.erase(0, kProgram.size());
  while (!message.empty() && message.back() == '\n') message.pop_back();
  return message;
}

void RaiseFailure(const cli::Failure& failure, std::error_code error) {
  const py::object exception = py::reinterpret_borrow<py::object>(PyExc_OSError)(
      ErrnoOf(failure.status, error), MessageText(failure.message));
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

}  // namespace vantrel::python
