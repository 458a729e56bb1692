// Throughput of Chan beside a plain bounded queue (mutex, deque and two condition variables)
// measured in the same run: P producers and C consumers move a fixed number of items through
// one queue of the given capacity. The reference has no select, context or hand-over support,
// so it shows what those cost.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/sync/chan.h"

namespace peldor::base {
namespace {

constexpr int64_t kItems = 200000;

// The reference: blocks when full, drains after Close.
class MutexQueue {
 public:
  explicit MutexQueue(std::size_t capacity) : capacity_(capacity) {}

  bool Push(int64_t v) {
    std::unique_lock lock(mu_);
    not_full_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
    if (closed_) return false;
    items_.push_back(v);
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  bool Pop(int64_t& v) {
    std::unique_lock lock(mu_);
    not_empty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return false;
    v = items_.front();
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return true;
  }

  void Close() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    not_full_.notify_all();
    not_empty_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::deque<int64_t> items_;
  const std::size_t capacity_;
  bool closed_ = false;
};

// Runs `producers` threads calling push(i) and `consumers` threads calling pop() until it
// reports the end; returns the sum received, which the caller checks.
template <class Push, class Pop, class Close>
int64_t Move(int producers, int consumers, Push push, Pop pop, Close close) {
  std::vector<int64_t> sums(static_cast<std::size_t>(consumers), 0);
  std::vector<std::thread> readers;
  for (int c = 0; c < consumers; ++c) {
    readers.emplace_back([&, c] {
      int64_t v = 0;
      while (pop(v)) sums[static_cast<std::size_t>(c)] += v;
    });
  }
  std::vector<std::thread> writers;
  for (int p = 0; p < producers; ++p) {
    writers.emplace_back([&, p] {
      for (int64_t i = p; i < kItems; i += producers) push(i);
    });
  }
  for (auto& t : writers) t.join();
  close();
  for (auto& t : readers) t.join();
  int64_t total = 0;
  for (int64_t s : sums) total += s;
  return total;
}

constexpr int64_t kExpectedSum = kItems * (kItems - 1) / 2;

void BM_Chan(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const auto capacity = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    Chan<int64_t> ch(capacity);
    Context bg = Context::Background();
    int64_t sum = Move(
        threads, threads, [&](int64_t v) { ch.Send(bg, v); },
        [&](int64_t& v) {
          RecvResult<int64_t> r = ch.Recv(bg);
          if (!r.ok()) return false;
          v = *r.item;
          return true;
        },
        [&] { ch.Close(); });
    if (sum != kExpectedSum) state.SkipWithError("items lost or duplicated");
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_MutexDequeReference(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const auto capacity = static_cast<std::size_t>(state.range(1));
  for (auto _ : state) {
    MutexQueue q(capacity);
    int64_t sum = Move(
        threads, threads, [&](int64_t v) { q.Push(v); }, [&](int64_t& v) { return q.Pop(v); },
        [&] { q.Close(); });
    if (sum != kExpectedSum) state.SkipWithError("items lost or duplicated");
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// {producers = consumers, capacity}
BENCHMARK(BM_Chan)->ArgNames({"pc", "cap"})->Args({1, 1024})->Args({4, 1024})->UseRealTime();
BENCHMARK(BM_MutexDequeReference)
    ->ArgNames({"pc", "cap"})
    ->Args({1, 1024})
    ->Args({4, 1024})
    ->UseRealTime();
// The hand-over channel, which the reference cannot express.
BENCHMARK(BM_Chan)->ArgNames({"pc", "cap"})->Args({1, 0})->Args({4, 0})->UseRealTime();

}  // namespace
}  // namespace peldor::base

BENCHMARK_MAIN();
