// What a back-end tells a trace of its own conversation (port_trace.h): the network back-end's
// Telnet and RFC 2217 events. A back-end given none tells nothing and pays one null test.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel {

class PortObserver {
 public:
  virtual ~PortObserver() = default;
  // One event in words ("sent IAC DO BINARY").
  virtual void Note(std::string_view event) = 0;
  // One event that carries bytes, shown whole after its words.
  virtual void NoteBytes(std::string_view event, std::span<const uint8_t> bytes) = 0;
};

}  // namespace vantrel
