#include "trace_file.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <ctime>

namespace vantrel {
namespace {

constexpr size_t kBytesPerLine = 16;
// The dump's lines start under the event, past the time's column.
constexpr char kDumpIndent[] = "         ";

std::string TimeStamp(std::chrono::steady_clock::duration since_start) {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since_start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%06" PRId64, static_cast<int64_t>(micros / 1000000),
                static_cast<int64_t>(micros % 1000000));
  return text;
}

}  // namespace

std::unique_ptr<TraceFile> TraceFile::Open(const std::string& path, std::error_code& error) {
  errno = 0;
  // Binary: the lines end in "\n" on every system, as the examples in the README show them.
  std::FILE* const file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    error = std::error_code(errno != 0 ? errno : EINVAL, std::generic_category());
    return nullptr;
  }
  const std::time_t now = std::time(nullptr);
  char when[64] = "";
  if (const std::tm* utc = std::gmtime(&now)) {
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", utc);
  }
  // A file that takes the first line but not its flush (a full disk) is no trace either.
  if (std::fprintf(file, "# vantrel trace opened %s\n", when) < 0 || std::fflush(file) != 0) {
    error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
    std::fclose(file);
    return nullptr;
  }
  error.clear();
  return std::unique_ptr<TraceFile>(new TraceFile(file, std::chrono::steady_clock::now()));
}

TraceFile::TraceFile(std::FILE* file, std::chrono::steady_clock::time_point start)
    : file_(file), start_(start) {}

TraceFile::~TraceFile() {
  std::fclose(file_);
}

void TraceFile::Note(std::string_view event) {
  std::string entry = TimeStamp(std::chrono::steady_clock::now() - start_);
  entry += ' ';
  entry += event;
  entry += '\n';
  Put(entry);
}

void TraceFile::NoteBytes(std::string_view event, std::span<const uint8_t> bytes) {
  std::string entry = TimeStamp(std::chrono::steady_clock::now() - start_);
  entry += ' ';
  entry += event;
  entry += '\n';
  entry += HexDumpLines(bytes);
  Put(entry);
}

// A trace that cannot be written any more (a full disk) loses its entries, never the port's
// operation: the trace changes nothing of what it traces.
void TraceFile::Put(const std::string& entry) {
  const std::lock_guard<std::mutex> hold(lock_);
  std::fwrite(entry.data(), 1, entry.size(), file_);
  std::fflush(file_);
}

std::string TracePathProblem(const std::string& path) {
  return path.empty() ? "FILE names the trace file, not \"\"" : std::string();
}

std::string TraceErrorText(std::error_code error) {
  return error.message() + " (" + error.category().name() + " " + std::to_string(error.value()) +
         ")";
}

std::string HexDumpLines(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string lines;
  lines.reserve((bytes.size() / kBytesPerLine + 1) * 80);
  for (size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
    const std::span<const uint8_t> line =
        bytes.subspan(start, std::min(kBytesPerLine, bytes.size() - start));
    char offset[32];
    std::snprintf(offset, sizeof offset, "%04zx ", start);
    lines += kDumpIndent;
    lines += offset;
    for (size_t i = 0; i < kBytesPerLine; ++i) {
      if (i < line.size()) {
        lines += {' ', kDigits[line[i] >> 4], kDigits[line[i] & 0xf]};
      } else {
        lines += "   ";
      }
    }
    lines += "  |";
    for (const uint8_t byte : line) {
      lines += byte >= 0x20 && byte < 0x7f ? static_cast<char>(byte) : '.';
    }
    lines += "|\n";
  }
  return lines;
}

}  // namespace vantrel
