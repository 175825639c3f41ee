// The send verb: a text from the command line, translated, written to a port as one press of the
// window does (open, apply the settings, write, close), with the pauses and the progress line
// asked for, until it is done or a stop signal comes.
#pragma once

#include <iosfwd>

#include "exit_status.h"
#include "send_request.h"

namespace vantrel::cli {

// Sends the request's text. An invalid port or baud rate is reported before any input is read;
// every failure is reported on err, naming the port and its device. A send that SIGINT or SIGTERM
// stops says on err how many bytes went and closes the port. Returns the exit status.
ExitStatus RunSend(const SendRequest& request, std::ostream& err);

}  // namespace vantrel::cli
