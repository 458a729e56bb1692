// Push fan-out: 100 batches of 1,000 points posted through the communication manager to three
// enabled endpoints whose Morrant proxies are loopback TCP sinks, until every sink has every
// line; beside it, in the same run, the same batches handed straight to one push handler's
// postData with its own sink. Prints points delivered per second (lines received, summed over
// the sinks) for every round, then min / median / max. The difference per endpoint is what the
// dispatch queue, the dispatcher's fan-out and the sharing of batches among handlers cost.
//
//   commmgr_bench [rounds, default 7]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../push_batches.h"
#include "../spread.h"
#include "communicationmgr/communicationmgr.h"
#include "testing/morrant_proxy.h"

namespace peldor::communicationmgr {
namespace {

constexpr int kBatches = 100;
constexpr int kPerBatch = 1000;
constexpr std::size_t kPoints = kBatches * kPerBatch;
constexpr int kEndpoints = 3;

// Keeps the endpoints in memory: the benchmark measures the way out, not the store.
class MemoryStore final : public dataaccess::CoreDBInterface {
 public:
  base::Result<int64_t> DeleteEndpointSpecs(std::string_view,
                                            std::span<const dbs::DbID> ids) override {
    return {static_cast<int64_t>(ids.size()), {}};
  }
  base::Result<std::map<std::string, std::vector<dbs::EndpointSpec>>> GetEndpointSpecs() override {
    return {{}, {}};
  }
  base::Result<dbs::DbID> InsertEndpointSpec(std::string_view, dbs::EndpointSpec& spec) override {
    spec.Id = ++last_;
    return {spec.Id, {}};
  }
  base::Error UpdateEndpointSpec(std::string_view, const dbs::EndpointSpec&) override { return {}; }

 private:
  dbs::DbID last_ = 100;
};

dbs::EndpointSpec Endpoint(int port) {
  dbs::EndpointSpec spec;
  spec.Config.Uri = "127.0.0.1";
  spec.Config.Port = port;
  spec.Config.Name = "sink " + std::to_string(port);
  spec.Config.DataFormat = dbs::PushDataFormatMorrant;
  spec.Config.Status = dbs::EndpointStatusEnabled;
  return spec;
}

MorrantSettings QuickFlush() {
  MorrantSettings settings;
  settings.mrProxyFlushInterval = std::chrono::milliseconds(1);
  return settings;
}

void WaitForLines(const std::vector<std::unique_ptr<testing::MorrantProxy>>& sinks,
                  std::size_t each) {
  for (const auto& sink : sinks) {
    while (sink->LineCount() < each) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Points delivered per second: every batch handed over by `post`, until every sink has them.
template <class Post>
double Round(const std::vector<CommonDataBatch>& batches,
             const std::vector<std::unique_ptr<testing::MorrantProxy>>& sinks, std::size_t& each,
             Post post) {
  const auto start = std::chrono::steady_clock::now();
  for (const CommonDataBatch& batch : batches) {
    if (!post(batch)) {
      std::fprintf(stderr, "a batch was refused\n");
      std::exit(1);
    }
  }
  each += kPoints;
  WaitForLines(sinks, each);
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(kPoints * sinks.size()) / secs;
}

void Report(const char* name, const std::vector<double>& rounds) {
  std::printf("%-48s %s points/s\n", name,
              bench::SpreadText(bench::SpreadOf(rounds), "%.0f").c_str());
}

int Run(int rounds) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  Managers m = Start(ctx, {.ActionOnPanic = [] { std::abort(); },
                           .Coredb = std::make_shared<MemoryStore>(),
                           .HandlerSettings = QuickFlush()});
  std::vector<std::unique_ptr<testing::MorrantProxy>> sinks;
  std::set<dbs::DbID> ids;
  for (int i = 0; i < kEndpoints; ++i) {
    sinks.push_back(std::make_unique<testing::MorrantProxy>(false));
    auto [id, err] = m.clientMgr->Create("", Endpoint(sinks.back()->Port()));
    if (err) {
      std::fprintf(stderr, "%s\n", err.Text().c_str());
      return 1;
    }
    ids.insert(std::stoll(id));
  }
  dbs::AcqSpec spec;
  spec.Id = 1;
  spec.EndpointSpecIDs = ids;
  m.acqSpecReqHandler->HandleCreateAcqSpec(spec);
  if (!m.commMgr->IsActive()) {
    std::fprintf(stderr, "the manager is not active\n");
    return 1;
  }

  std::vector<std::unique_ptr<testing::MorrantProxy>> alone;
  alone.push_back(std::make_unique<testing::MorrantProxy>(false));
  auto [handler, err] =
      startMorrantHandler(ctx, "", "", Endpoint(alone.back()->Port()), QuickFlush());
  if (err) {
    std::fprintf(stderr, "%s\n", err.Text().c_str());
    return 1;
  }

  const auto batches = bench::MakePushBatches(kBatches, kPerBatch);
  std::size_t managerEach = 0;
  std::size_t handlerEach = 0;
  std::vector<double> managerRounds;
  std::vector<double> handlerRounds;
  std::printf("%d batches of %d points; the manager fans out to %d endpoints\n", kBatches,
              kPerBatch, kEndpoints);
  for (int r = 0; r < rounds; ++r) {
    auto viaManager = [&] {
      managerRounds.push_back(Round(batches, sinks, managerEach, [&](const CommonDataBatch& b) {
        return m.commMgr->PostData(b);
      }));
    };
    auto viaHandler = [&] {
      handlerRounds.push_back(Round(batches, alone, handlerEach, [&](const CommonDataBatch& b) {
        return handler->postData(b);
      }));
    };
    // Alternate which side goes first so neither always meets a warmer cache.
    if (r % 2 == 0) {
      viaManager();
      viaHandler();
    } else {
      viaHandler();
      viaManager();
    }
    std::printf("round %2d: manager to %d endpoints %9.0f points/s, one handler %9.0f points/s\n",
                r + 1, kEndpoints, managerRounds.back(), handlerRounds.back());
  }
  Report("manager PostData, 3 endpoints (sum)", managerRounds);
  Report("one handler's postData (reference)", handlerRounds);
  handler->shutdown();
  cancel();
  return 0;
}

}  // namespace
}  // namespace peldor::communicationmgr

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  return peldor::communicationmgr::Run(rounds);
}
