// What `vantrel send` is asked to do, as its options give it: the port, the text and how it
// goes. The send's steps and the followed send take it as the send verb hands it on.
#pragma once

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

}  // namespace vantrel::cli
