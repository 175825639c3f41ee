// `vantrel send --follow`: a port opened once and held, the input read as it comes, and each
// piece of it (a line, or what has come when the input pauses) translated and sent at once. With
// --reconnect a port that goes away is waited for and opened again, and the pieces after its
// return go on.
#pragma once

#include <chrono>
#include <iosfwd>

#include "exit_status.h"
#include "send_request.h"

namespace vantrel::cli {

// How long what has come without a newline waits before it is sent, whether the input pauses or
// goes on (a screen redrawn without newlines goes as it comes).
inline constexpr std::chrono::milliseconds kFollowPause{50};

// Follows the request's input (standard input, which ends the run at its end, or -f FILE, which
// is followed as it grows) and sends it to the request's target until the input ends (status
// kOk once all was delivered), a failure that is not waited out, or a stop signal (which says
// how many bytes went). The target has passed CheckTarget.
ExitStatus RunFollow(const SendRequest& request, std::ostream& err);

}  // namespace vantrel::cli
