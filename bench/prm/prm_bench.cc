// Bridge-id conversion on the sampling road: 16 threads each convert lists of 200 bridge ids
// with FromBridgeID against 10,000 registered virtual machines. Beside it, in the same run, the
// same look-ups in a plain std::unordered_map under a std::shared_mutex, answering the same
// map type. Prints nanoseconds per converted id for every round, then min / median / max.
//
//   prm_bench [rounds, default 9]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "prm/prm.h"
#include "testing/failing_inventory.h"

namespace peldor::prm {
namespace {

constexpr int kMachines = 10000;
constexpr int kIdsPerCall = 200;
constexpr int kThreads = 16;
constexpr int kCallsPerThread = 2000;

pcommon::RsrcId Machine(int i) { return {"VM", "vm-" + std::to_string(i), "moid"}; }
pcommon::RsrcId Bridge(int i) {
  return {"VM", "4210" + std::to_string(100000 + i) + "-7c1f-4a9e-b1d2-0c3f5e6a7b8c", "guid"};
}

// Every machine runs on one of 64 hosts.
class Estate final : public inventorytest::FailingInventory {
 public:
  base::Result<std::map<pcommon::RsrcId, slthelper::Vm>> GetVmsInfo(
      const base::Context&, const std::vector<pcommon::RsrcId>& ids) override {
    std::map<pcommon::RsrcId, slthelper::Vm> answer;
    for (const pcommon::RsrcId& id : ids) {
      const int i = std::atoi(id.IdValue.c_str() + 3);
      answer[id] = {{"HOST", "host-" + std::to_string(i % 64), "moid"}, Bridge(i).IdValue};
    }
    return {answer, {}};
  }
  base::Result<std::map<pcommon::RsrcId, slthelper::Dvs>> GetDvssInfo(
      const base::Context&, const std::vector<pcommon::RsrcId>&) override {
    return {{}, {}};
  }
};

// The reference: one map from bridge id to machine under a reader-writer mutex.
class PlainMap {
 public:
  PlainMap() {
    for (int i = 0; i < kMachines; ++i) map_.emplace(Bridge(i), Machine(i));
  }
  RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>& bridgeIds) const {
    RidToRidMap out;
    std::shared_lock lock(mu_);
    for (const pcommon::RsrcId& b : bridgeIds) {
      auto found = map_.find(b);
      if (found != map_.end()) out.emplace(b, found->second);
    }
    return out;
  }

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<pcommon::RsrcId, pcommon::RsrcId, pcommon::RsrcIdHash> map_;
};

// Each thread's lists: 200 bridge ids drawn from the 10,000 by a fixed stride per thread.
std::vector<std::vector<pcommon::RsrcId>> Lists() {
  std::vector<std::vector<pcommon::RsrcId>> lists(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kIdsPerCall; ++k) {
      lists[static_cast<std::size_t>(t)].push_back(Bridge((t * 611 + k * 37) % kMachines));
    }
  }
  return lists;
}

// Nanoseconds per converted id when every thread converts its list kCallsPerThread times.
double Round(const std::vector<std::vector<pcommon::RsrcId>>& lists,
             const std::function<std::size_t(const std::vector<pcommon::RsrcId>&)>& convert) {
  std::vector<std::size_t> found(kThreads, 0);
  const auto start = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        const auto i = static_cast<std::size_t>(t);
        for (int c = 0; c < kCallsPerThread; ++c) found[i] += convert(lists[i]);
      });
    }
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  for (std::size_t f : found) {
    if (f != static_cast<std::size_t>(kCallsPerThread) * kIdsPerCall) {
      std::fprintf(stderr, "a conversion missed ids\n");
      std::exit(1);
    }
  }
  return ns / (static_cast<double>(kThreads) * kCallsPerThread * kIdsPerCall);
}

void Report(const char* name, std::vector<double> rounds) {
  std::sort(rounds.begin(), rounds.end());
  std::printf("%-44s min %7.1f  median %7.1f  max %7.1f ns/id\n", name, rounds.front(),
              rounds[rounds.size() / 2], rounds.back());
}

int Run(int rounds) {
  base::FakeClock clock;  // no refresh runs during the measurement
  Config config;
  config.Clock = &clock;
  auto noTracker = [](const base::Context&, std::shared_ptr<slthelper::SLTInventoryHelper>,
                      util::recoverable::ActionOnPanic) { return slthelper::NoopTracker(); };
  config.StartVmTracker = noTracker;
  config.StartDvsTracker = noTracker;
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Handles handles = Start(
      ctx, std::make_shared<Estate>(), [] { std::abort(); }, config);

  std::vector<pcommon::RsrcId> machines;
  for (int i = 0; i < kMachines; ++i) machines.push_back(Machine(i));
  handles.registrar->RegisterRsrcs(machines);
  base::Chan<ResourceEventList> events = handles.manager->ClaimEventsChannel();
  for (int i = 0; i < 2; ++i) {
    if (!events.Recv(ctx).ok()) return 1;
  }
  if (handles.manager->ToBridgeID(machines).size() != static_cast<std::size_t>(kMachines)) {
    std::fprintf(stderr, "registration incomplete\n");
    return 1;
  }

  const auto lists = Lists();
  const PlainMap plain;
  ResourceManager& rm = *handles.manager;
  std::vector<double> ours;
  std::vector<double> reference;
  std::printf("FromBridgeID: %d threads, %d ids per call, %d registered machines\n", kThreads,
              kIdsPerCall, kMachines);
  for (int r = 0; r < rounds; ++r) {
    // Alternate which side goes first so neither always meets a warmer cache.
    auto oursRound = [&] {
      ours.push_back(Round(lists, [&](const auto& l) { return rm.FromBridgeID(l).size(); }));
    };
    auto referenceRound = [&] {
      reference.push_back(
          Round(lists, [&](const auto& l) { return plain.FromBridgeID(l).size(); }));
    };
    if (r % 2 == 0) {
      oursRound();
      referenceRound();
    } else {
      referenceRound();
      oursRound();
    }
    std::printf(
        "round %2d: resource manager %7.1f ns/id, unordered_map + shared_mutex %7.1f ns/id\n",
        r + 1, ours.back(), reference.back());
  }
  Report("resource manager FromBridgeID", ours);
  Report("unordered_map under shared_mutex (reference)", reference);
  cancel();
  handles.stopped.Wait();
  return 0;
}

}  // namespace
}  // namespace peldor::prm

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  return peldor::prm::Run(rounds);
}
