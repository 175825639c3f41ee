// Waiting in a test for something another process does, without a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vantrel::test {

// Asks done every 10 ms until it holds or patience has run out; returns whether it held.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds patience = std::chrono::seconds(30)) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace vantrel::test
