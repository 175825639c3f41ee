/*
 * Parses a trace line by line: opening lines are counted, event lines give their text, and dump
 * lines give the bytes that follow each event, checked against their offset and printable column.
 * Anything else, or a time earlier than the one before it since the last opening, lands in
 * malformed.
 */
#include "support/trace_reader.h"

#include <fstream>
#include <regex>

namespace vantrel::test {

ReadTrace ReadTraceFile(const std::filesystem::path& path) {
  static const std::regex kEvent(R"(^(\d+)\.(\d{6}) (.+)$)");
  static const std::regex kDump(R"(^ {9}([0-9a-f]{4,}) ((?: [0-9a-f]{2}){1,16}) *  \|(.*)\|$)");
  ReadTrace trace;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  long long last_micros = -1;
  size_t dump_offset = 0;
  while (std::getline(file, line)) {
    std::smatch match;
    if (line.rfind("# vantrel trace opened ", 0) == 0) {
      ++trace.openings;
      last_micros = -1;
    } else if (std::regex_match(line, match, kEvent)) {
      // Seconds and six digits of microseconds: "12.000345 close" gives 12000345 and the event
      // "close".
      const long long micros = std::stoll(match[1]) * 1000000 + std::stoll(match[2]);
      if (micros < last_micros) trace.malformed.push_back(line);
      last_micros = micros;
      trace.events.push_back(match[3]);
      dump_offset = 0;
    } else if (std::regex_match(line, match, kDump)) {
      const std::string hex = match[2];
      std::string bytes;
      // The hex group starts with a space, so the pairs sit at 1, 4, 7 and on: " 48 65" gives the
      // bytes 0x48 and 0x65.
      for (size_t at = 1; at + 2 <= hex.size(); at += 3) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
      }
      // The offset counts from the event's first byte, the text shows the same bytes.
      std::string text;
      for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text.push_back(value >= 0x20 && value < 0x7f ? byte : '.');
      }
      // The offset must equal the bytes dumped since the event, and the text column must show
      // those bytes.
      if (std::stoul(match[1].str(), nullptr, 16) != dump_offset || text != match[3].str()) {
        trace.malformed.push_back(line);
      }
      dump_offset += bytes.size();
      trace.dumped += bytes;
    } else {
      trace.malformed.push_back(line);
    }
  }
  return trace;
}

std::vector<std::string> EventsStartingWith(const ReadTrace& trace, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& event : trace.events) {
    if (event.rfind(prefix, 0) == 0) found.push_back(event);
  }
  return found;
}

}  // namespace vantrel::test
