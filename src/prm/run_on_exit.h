// Runs a function when the scope ends, however it ends: releases of the gate, wait-group counts
// and time-outs that a caught panic must not leave behind.
#pragma once

#include <functional>
#include <utility>

namespace peldor::prm {

class runOnExit {
 public:
  explicit runOnExit(std::function<void()> fn) : fn_(std::move(fn)) {}
  ~runOnExit() { fn_(); }
  runOnExit(const runOnExit&) = delete;
  runOnExit& operator=(const runOnExit&) = delete;

 private:
  std::function<void()> fn_;
};

}  // namespace peldor::prm
