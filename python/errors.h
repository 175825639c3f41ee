// The command line's failures as Python exceptions: OSError and its subclasses, chosen by the
// errno value the failure stands for, with the command line's message.
#pragma once

#include <system_error>

#include "exit_status.h"

namespace vantrel::python {

// The errno value that a failure of status stands for, error being the port's own (for the
// kinds a status groups: a refused connection apart from one that was never answered).
int ErrnoOf(cli::ExitStatus status, std::error_code error);

// Raises OSError(errno, message) for failure (Python makes it FileNotFoundError, TimeoutError,
// ConnectionRefusedError... by the errno value): sets the Python error and throws
// pybind11::error_already_set. The GIL must be held.
[[noreturn]] void RaiseFailure(const cli::Failure& failure, std::error_code error);

// A message of the command line without its program name and its last newline.
std::string MessageText(std::string message);

}  // namespace vantrel::python
