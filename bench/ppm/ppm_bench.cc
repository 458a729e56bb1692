// Counter-handle resolution on the results road: 16 threads resolve counter handles with
// GetCidMidFromChandle over a view of 100,000 handles. Beside it, in the same run, the same
// look-ups in a plain std::unordered_map under a std::shared_mutex, answering the same record.
// Prints nanoseconds per look-up for every round, then min / median / max.
//
//   ppm_bench [rounds, default 9]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../spread.h"
#include "ppm/chandle_view.h"

namespace peldor::ppm {
namespace {

constexpr int kHandles = 100000;
constexpr int kThreads = 16;
constexpr int kLookupsPerThread = 400000;
constexpr int64_t kFirstHandle = 101;

dbs::CidMid CidMidOf(int i) {
  return {statsprovider::CID("cpu.core" + std::to_string(i % 512) + ".usage"), i % 7};
}

// The reference: one map from handle to record under a reader-writer mutex.
class PlainMap {
 public:
  PlainMap() {
    for (int i = 0; i < kHandles; ++i) {
      dbs::CidMid cm = CidMidOf(i);
      map_.emplace(kFirstHandle + i, cm);
    }
  }
  CidMidFromChandle Get(int64_t handle) const {
    std::shared_lock lock(mu_);
    auto found = map_.find(handle);
    if (found == map_.end()) return {};
    return {found->second.CID, found->second.MID, true};
  }

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<int64_t, dbs::CidMid> map_;
};

// Nanoseconds per look-up when every thread resolves kLookupsPerThread handles, each thread
// walking the handles with a stride of its own.
double Round(const std::function<bool(int64_t)>& resolve) {
  std::vector<int> found(kThreads, 0);
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const auto i = static_cast<std::size_t>(t);
        int64_t k = t * 6151;
        for (int n = 0; n < kLookupsPerThread; ++n) {
          k = (k + 7919) % kHandles;
          found[i] += resolve(kFirstHandle + k) ? 1 : 0;
        }
      });
    }
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  for (int f : found) {
    if (f != kLookupsPerThread) {
      std::fprintf(stderr, "a look-up missed its handle\n");
      std::exit(1);
    }
  }
  return ns / (static_cast<double>(kThreads) * kLookupsPerThread);
}

int Run(int rounds) {
  std::map<dbs::DbID, dbs::CidMid> handles;
  for (int i = 0; i < kHandles; ++i) handles.emplace(kFirstHandle + i, CidMidOf(i));
  chandleCounterView view;
  view.upsert(&handles);
  CounterMetadata& counters = view;
  const PlainMap plain;

  std::vector<double> ours;
  std::vector<double> reference;
  std::printf("GetCidMidFromChandle: %d threads, %d handles\n", kThreads, kHandles);
  for (int r = 0; r < rounds; ++r) {
    // Alternate which side goes first so neither always meets a warmer cache.
    auto oursRound = [&] {
      ours.push_back(Round([&](int64_t h) { return counters.GetCidMidFromChandle(h).found; }));
    };
    auto referenceRound = [&] {
      reference.push_back(Round([&](int64_t h) { return plain.Get(h).found; }));
    };
    if (r % 2 == 0) {
      oursRound();
      referenceRound();
    } else {
      referenceRound();
      oursRound();
    }
    std::printf("round %2d: counter-handle view %7.1f ns, unordered_map + shared_mutex %7.1f ns\n",
                r + 1, ours.back(), reference.back());
  }
  std::printf("counter-handle view                          min / median / max %s ns\n",
              bench::SpreadText(bench::SpreadOf(ours), "%.1f").c_str());
  std::printf("unordered_map under shared_mutex (reference) min / median / max %s ns\n",
              bench::SpreadText(bench::SpreadOf(reference), "%.1f").c_str());
  return 0;
}

}  // namespace
}  // namespace peldor::ppm

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  return peldor::ppm::Run(rounds);
}
