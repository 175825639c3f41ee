/*
 * LoadPerCore reads the first fields of /proc/loadavg and divides the larger of the one-minute
 * average and the runnable count by the cores. LoadMargin scales per_load by that ratio, but never
 * below 1.
 */
#include "load_margin.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

namespace vantrel::test {

double LoadPerCore() {
#ifdef _WIN32
  std::ifstream file("Z:\\proc\\loadavg");
#else
  std::ifstream file("/proc/loadavg");
#endif
  // "0.52 0.61 0.70 3/456 12345": the averages over 1, 5 and 15 minutes, then the runnable
  // processes and all of them.
  double one_minute = 0;
  double ignored = 0;
  long runnable = 0;
  char slash = 0;
  if (!(file >> one_minute >> ignored >> ignored >> runnable >> slash) || slash != '/') return 4;
  // hardware_concurrency may return 0, so at least one core is assumed.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max(one_minute, static_cast<double>(runnable)) / cores;
}

std::chrono::milliseconds LoadMargin(std::chrono::milliseconds per_load) {
  const double factor = std::max(1.0, LoadPerCore());
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(per_load.count() * factor)));
}

}  // namespace vantrel::test
