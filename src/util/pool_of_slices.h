// A bounded free list of argument lists, so a hot path that builds a list per call (the
// time-series store's multi-row inserts) reuses their storage instead of allocating anew.
// Safe for use by many threads; each operation holds the pool's mutex for its whole run.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <vector>

namespace peldor::util {

template <class T = std::any>
class PoolOfSlices {
 public:
  using Slice = std::unique_ptr<std::vector<T>>;

  explicit PoolOfSlices(int max) : max_(max) {}
  PoolOfSlices(const PoolOfSlices&) = delete;
  PoolOfSlices& operator=(const PoolOfSlices&) = delete;

  // The most recently kept list, or null when the pool is empty. The list comes back as it was
  // checked in; the caller clears it if it needs an empty one.
  Slice CheckOut() {
    std::lock_guard lock(mux_);
    if (slcs_.empty()) return nullptr;
    Slice s = std::move(slcs_.back());
    slcs_.pop_back();
    return s;
  }

  // Keeps `s` unless the pool already holds max lists, in which case `s` is dropped.
  void CheckIn(Slice s) {
    if (s == nullptr) return;
    std::lock_guard lock(mux_);
    if (static_cast<int>(slcs_.size()) >= max_) return;
    slcs_.push_back(std::move(s));
  }

 private:
  const int max_;
  std::mutex mux_;
  std::vector<Slice> slcs_;
};

// An empty pool keeping at most `max` lists.
template <class T = std::any>
std::unique_ptr<PoolOfSlices<T>> NewPoolOfSlices(int max) {
  return std::make_unique<PoolOfSlices<T>>(max);
}

}  // namespace peldor::util
