// Stream fan-out: 100,000 messages posted to the stream manager and fanned out to 20 clients
// with queues of 5,000 results, each drained by its own reader; beside it, in the same run, the
// same records built the same way and offered by a plain loop to 20 base::Chans with the same
// readers. Prints results delivered per second (summed over the clients) for every round, then
// min / median / max. The difference is what the manager's queue, its dispatch task, the view of
// clients and the counters cost. A result a full client queue refuses is counted as a spill and
// printed; it is not delivered.
//
//   streammgr_bench [rounds, default 7]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../spread.h"
#include "dwixruntime/data/serializers/cleanjson/decoder.h"
#include "streammgr/streammgr.h"
#include "testing/metric_values.h"

namespace peldor::streammgr {
namespace {

constexpr int kMessages = 100000;
constexpr int kClients = 20;
constexpr std::size_t kBuffer = 5000;
constexpr std::size_t kOffers = static_cast<std::size_t>(kMessages) * kClients;
constexpr const char* kClientSpills = "streammgrclient_handler_spill_data_count";

// One reader per queue, counting what it takes until the queue is closed.
class Readers {
 public:
  Readers() : counts_(kClients) {
    for (int i = 0; i < kClients; ++i) queues_.emplace_back(kBuffer);
    for (int i = 0; i < kClients; ++i) {
      threads_.emplace_back([this, i] {
        while (queues_[i].Recv(base::Context::Background()).ok()) {
          counts_[i].fetch_add(1, std::memory_order_relaxed);
        }
      });
    }
  }
  ~Readers() {
    for (const auto& q : queues_) q.Close();
    for (std::thread& t : threads_) t.join();
  }

  const std::vector<base::Chan<DataStreamResult>>& Queues() const { return queues_; }
  std::size_t Received() const {
    std::size_t sum = 0;
    for (const auto& c : counts_) sum += c.load(std::memory_order_relaxed);
    return sum;
  }
  void WaitFor(std::size_t total) const {
    while (Received() < total) std::this_thread::yield();
  }

 private:
  std::vector<base::Chan<DataStreamResult>> queues_;
  std::vector<std::atomic<std::size_t>> counts_;
  std::vector<std::thread> threads_;
};

std::string MessageText(int i) {
  return R"({"counter":"cpu.usage","instance":)" + std::to_string(i) + R"(,"value":42.5})";
}

double PerSecond(std::size_t results, std::chrono::steady_clock::time_point start) {
  return static_cast<double>(results) /
         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* name, const std::vector<double>& rounds) {
  std::printf("%-44s %s results/s\n", name,
              bench::SpreadText(bench::SpreadOf(rounds), "%.0f").c_str());
}

int Run(int rounds) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Handles h = Start(ctx, {.ActionOnPanic = [] { std::abort(); }});
  Readers viaManager;
  for (int i = 0; i < kClients; ++i) {
    auto handler = NewStreamhandler(base::Context::Background(), "bench-" + std::to_string(i),
                                    viaManager.Queues()[i], base::Chan<base::Error>(1));
    if (base::Error err = h.manager->Create("user", handler)) {
      std::fprintf(stderr, "%s\n", err.Text().c_str());
      return 1;
    }
  }
  Readers viaLoop;

  std::vector<base::json::Value> messages;
  messages.reserve(kMessages);
  for (int i = 0; i < kMessages; ++i) messages.push_back(base::json::Value::String(MessageText(i)));
  const pcommon::RsrcId provider = pcommon::GetRsrcId("NAXT", "naxt-1", "name");
  const dwixruntime::data::serializers::cleanjson::JsonToDataValueDecoder decoder;

  std::size_t managerExpected = 0;
  std::size_t loopExpected = 0;
  std::vector<double> managerRounds;
  std::vector<double> loopRounds;
  std::printf("%d messages fanned out to %d clients with queues of %zu\n", kMessages, kClients,
              kBuffer);
  for (int r = 0; r < rounds; ++r) {
    const double spillsBefore = testing::MetricValue(kClientSpills);
    std::size_t loopSpills = 0;
    auto manager = [&] {
      const auto start = std::chrono::steady_clock::now();
      for (const base::json::Value& m : messages) {
        // A full manager queue refuses the message: offer it again, so every message counts.
        while (!h.handler->PostData(&provider, m)) std::this_thread::yield();
      }
      for (;;) {
        const auto spilled =
            static_cast<std::size_t>(testing::MetricValue(kClientSpills) - spillsBefore);
        if (viaManager.Received() + spilled >= managerExpected + kOffers) {
          managerExpected += kOffers - spilled;
          managerRounds.push_back(PerSecond(kOffers - spilled, start));
          return;
        }
        std::this_thread::yield();
      }
    };
    auto loop = [&] {
      const auto start = std::chrono::steady_clock::now();
      for (const base::json::Value& m : messages) {
        DataStreamResult result;
        result.Provider.Provider.Type_ = provider.RsrcType.value;
        result.Provider.Provider.IdValue = provider.IdValue;
        result.Provider.Provider.Scheme = provider.Scheme;
        result.Data = decoder.Decode(m).value;
        for (const auto& q : viaLoop.Queues()) {
          if (!q.TrySend(result)) ++loopSpills;
        }
      }
      loopExpected += kOffers - loopSpills;
      viaLoop.WaitFor(loopExpected);
      loopRounds.push_back(PerSecond(kOffers - loopSpills, start));
    };
    // Alternate which side goes first so neither always meets a warmer cache.
    if (r % 2 == 0) {
      manager();
      loop();
    } else {
      loop();
      manager();
    }
    std::printf(
        "round %2d: manager %10.0f results/s (%.0f spilled), plain loop %10.0f results/s "
        "(%zu spilled)\n",
        r + 1, managerRounds.back(), testing::MetricValue(kClientSpills) - spillsBefore,
        loopRounds.back(), loopSpills);
  }
  Report("manager PostData to 20 clients (sum)", managerRounds);
  Report("plain loop over 20 base::Chans (reference)", loopRounds);
  cancel();
  return 0;
}

}  // namespace
}  // namespace peldor::streammgr

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  return peldor::streammgr::Run(rounds);
}
