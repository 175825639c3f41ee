#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantrel::cli {
namespace {

constexpr double kBitsPerByte = 10.0;  // start, 8 data, stop
constexpr int kBarWidth = 20;

}  // namespace

double LineSeconds(size_t count, uint32_t baud_rate) {
  if (baud_rate == 0) return 0.0;
  return static_cast<double>(count) * kBitsPerByte / baud_rate;
}

bool WantsProgress(size_t count, uint32_t baud_rate, double pause_seconds) {
  return LineSeconds(count, baud_rate) + pause_seconds > 1.0;
}

size_t ProgressChunkSize(uint32_t baud_rate) {
  return std::max<size_t>(1, static_cast<size_t>(baud_rate / kBitsPerByte / 4));
}

std::string FormatDuration(double seconds) {
  const long total = std::lround(std::max(0.0, seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  }
  return text;
}

std::string FormatProgress(size_t sent, size_t total, double elapsed_seconds, uint32_t baud_rate,
                           double pause_seconds_left, double paused_seconds) {
  sent = std::min(sent, total);
  const int filled =
      total == 0 ? kBarWidth : static_cast<int>(static_cast<double>(sent) * kBarWidth / total);
  const double nominal = baud_rate / kBitsPerByte;
  // The driver takes the first bytes faster than the line sends them; no byte goes out faster
  // than the line's rate, so that caps the measured one.
  double rate = nominal;
  const double writing_seconds = elapsed_seconds - paused_seconds;
  if (sent > 0 && writing_seconds > 0) {
    rate = std::min(static_cast<double>(sent) / writing_seconds, nominal > 0 ? nominal : 1e300);
  }
  const double left =
      (rate > 0 ? static_cast<double>(total - sent) / rate : 0.0) + pause_seconds_left;

  std::string line(1, '[');
  line.append(filled, '#').append(kBarWidth - filled, '.').append(1, ']');
  char numbers[96];
  std::snprintf(numbers, sizeof numbers, " %6zu/%zu B  %4.0f B/s  ", sent, total, rate);
  return line + numbers + FormatDuration(left) + " left";
}

}  // namespace vantrel::cli
