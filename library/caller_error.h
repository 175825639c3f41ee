// How the exports tell their caller why a call failed, in the platform's own way: errno on Linux,
// the thread's last-error code on Windows. include/vntrlk05.h holds the table of what each
// failure reports.
#pragma once

#include <system_error>

namespace vantrel {

// The error as a code of the platform's: the library's own codes (ChannelError, NetworkError)
// become the std::errc that stands for them; every other code stays as it is.
std::error_code PortableError(std::error_code error);

// Sets the calling thread's error indicator to error, or to 0 when error is empty. An export
// calls it last, after every close and unlock, so that nothing overwrites what it sets.
// posix/caller_error_posix.cpp and win32/caller_error_win32.cpp define it.
void ReportToCaller(std::error_code error) noexcept;

}  // namespace vantrel
