// vantrel.VirtualDisplay: the virtual display module inside the Python process, on a
// pseudo-terminal of its own, for tests of programs that drive a display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::python {

class VirtualDisplay {
 public:
  // Opens a pseudo-terminal and starts reading it into a display module of size ("20x4") that
  // speaks command_set. Raises ValueError for a size or command set that does not exist,
  // OSError when no pseudo-terminal can be had.
  VirtualDisplay(const std::string& size, const std::string& command_set);
  // Stops the reading and closes the pseudo-terminal, as Close does.
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // The device a sender opens.
  std::string device() const;
  // The screen's rows as text, after every byte a sender wrote before the call. Characters
  // 32..126 as they are, custom characters as '*', other codes '?'.
  std::vector<std::string> Screen();
  // The cursor's (row, column), counted from 0, or nothing when it is off the glass.
  std::optional<std::pair<int, int>> Cursor();
  // The names of the last few commands, oldest first.
  std::vector<std::string> LastCommands();
  uint64_t BytesReceived();
  // Writes the screen to path: a PNG picture for a name ending in ".png", a text frame
  // otherwise. Raises OSError when it cannot.
  void Snapshot(const std::string& path);
  // Stops reading and closes the pseudo-terminal; the screen stays as it was. Twice is once.
  void Close();
  bool closed() const;

  struct Reader;

 private:
  std::unique_ptr<Reader> reader_;
};

}  // namespace vantrel::python
