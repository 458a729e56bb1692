// For tests: waits for a condition that another thread brings about, polling it every few
// milliseconds for up to 120 s: a bound for a loaded machine running a sanitized build, where
// hundreds of threads take half a minute to start. True once it holds.
#pragma once

#include <chrono>
#include <thread>

namespace peldor::testing {

template <class Pred>
bool Eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace peldor::testing
