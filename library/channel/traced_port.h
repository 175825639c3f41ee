// The trace back-end: a port that forwards every operation to the port that the channel's choice
// of back-end opened, and notes each in a trace file (trace_file.h) with its outcome. The
// back-ends never learn of it; the network back-end alone tells the trace of its own
// conversation, through the PortObserver it is opened with (port_observer.h).
#pragma once

#include <memory>
#include <string_view>
#include <system_error>

#include "serial_port.h"
#include "trace_file.h"

namespace vantrel {

// Notes the open of device_path in trace, before it starts, and its outcome after it.
void NoteOpening(TraceFile& trace, std::string_view device_path);
void NoteOpened(TraceFile& trace, std::error_code error);

// Returns port wrapped: each operation goes to port unchanged, and trace gets an entry for it
// (a write's bytes before it starts, how many the port took and the outcome after it). The
// result owns port and shares trace.
std::unique_ptr<SerialPort> TracedPort(std::unique_ptr<SerialPort> port,
                                       std::shared_ptr<TraceFile> trace);

}  // namespace vantrel
