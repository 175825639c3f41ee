// What every back-end shares: the bounds of a write.
#include "serial_port.h"

#include <algorithm>

namespace vantrel {

std::chrono::milliseconds WireTime(size_t count, uint32_t baud_rate) {
  const uint64_t bits = static_cast<uint64_t>(count) * 10;
  return std::chrono::milliseconds((bits * 1000 + baud_rate - 1) / baud_rate);
}

std::chrono::milliseconds WriteAllowance(size_t count, uint32_t baud_rate) {
  return 2 * WireTime(count, baud_rate) + std::chrono::milliseconds(1000);
}

std::chrono::milliseconds WriteTimeLimit(size_t count, uint32_t baud_rate) {
  using std::chrono::milliseconds;
  const milliseconds allowance = WriteAllowance(count, baud_rate);
  // Linux lets a wait of t run late by up to t/1000 (t/200 for a niced process), at most 0.1 s;
  // the 20 ms cover the scheduler of a busy machine and Windows' 15.6 ms timer tick.
  const milliseconds margin = std::min(allowance / 200, milliseconds(100)) + milliseconds(20);
  return std::max(allowance - margin, milliseconds(1000));
}

}  // namespace vantrel
