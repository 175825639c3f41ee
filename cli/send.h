// The send verb: a text from the command line, translated, written to a port as one press of the
// window does (open, apply the settings, write, close), with the pauses and the progress line
// asked for, until it is done or a stop signal comes.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "command_text.h"

namespace vantrel::cli {

struct SendTarget {
  int port = 1;          // a port number (IsPortNumber); ignored when device is given
  int baud_rate = 9600;  // one of kLineBaudRates
  std::string device;    // a device named directly, or empty
  std::string trace;     // --trace FILE: where the port's trace is appended, or empty
};

// --follow: the input read as it comes and sent a piece at a time through a port held open.
struct FollowRequest {
  bool on = false;
  bool drop_newline = false;  // --drop-newline: a line's piece goes without its newline
  bool reconnect = false;     // --reconnect: a port that goes away is waited for and opened again
  bool every_piece = false;   // --every-piece: what came while the port was away goes in full
  std::string watch;          // --watch FILE: the file's whole content is sent at each change
  bool from_start = false;    // --from-start: a followed file's content at the start goes too
};

// What `vantrel send` is asked to do, as its options give it.
struct SendRequest {
  CommandText text;
  SendTarget target;
  // --byte-delay MS and each --delay-after NAME=MS, as the command line has checked them.
  std::string byte_delay;
  std::vector<std::string> delays_after;
  FollowRequest follow;
};

// Sends the request's text. An invalid port or baud rate is reported before any input is read;
// every failure is reported on err, naming the port and its device. A send that SIGINT or SIGTERM
// stops says on err how many bytes went and closes the port. Returns the exit status.
ExitStatus RunSend(const SendRequest& request, std::ostream& err);

}  // namespace vantrel::cli
