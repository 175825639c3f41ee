#include "display_output.h"

#include <optional>

namespace vantrel::display::support {

std::string ReadDevice(test::ChildProcess& display) {
  const std::string prefix = "VANTREL_COM1=";
  while (const std::optional<std::string> line = display.ReadLine()) {
    if (line->starts_with(prefix)) return line->substr(prefix.size());
  }
  return "";
}

std::vector<std::string> ReadFrame(test::ChildProcess& display) {
  std::vector<std::string> rows;
  bool inside = false;
  while (const std::optional<std::string> line = display.ReadLine()) {
    if (line->starts_with('+')) {
      if (inside) return rows;
      inside = true;
    } else if (inside && line->size() >= 2) {
      rows.push_back(line->substr(1, line->size() - 2));
    }
  }
  return {};
}

std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  for (const char byte : row) {
    // A continuation byte of UTF-8 belongs to the cell before it.
    if ((static_cast<unsigned char>(byte) & 0xC0) == 0x80 && !cells.empty()) {
      cells.back() += byte;
    } else {
      cells.emplace_back(1, byte);
    }
  }
  return cells;
}

}  // namespace vantrel::display::support
