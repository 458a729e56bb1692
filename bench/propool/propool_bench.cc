// Proxied ExecuteQuery calls through the provider pool (usage SamplingManager, two-lanes policy)
// from 16 threads, beside the same calls made on the provider objects directly, in the same run:
// what borrowing and returning an object costs on the sampling road. The providers are shared
// (several calls at once on one object) and answer at once. Each thread calls one of `hosts`
// providers; "proxy per call" asks the pool for a proxy before every call, as the sampling
// manager does, "proxy kept" reuses one. Five rounds each; calls per second is items_per_second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/sync/context.h"
#include "propool/propool.h"

namespace {

using namespace peldor;
using statsprovider::Interface;

constexpr int kThreads = 16;
constexpr int kMaxHosts = 16;

class instantProvider final : public Interface {
 public:
  base::Result<statsprovider::CreateResult> CreateQuery(const base::Context&,
                                                        const statsprovider::CreateSpec&) override {
    return {};
  }
  base::Error DeleteQuery(const base::Context&, const statsprovider::QueryID&) override {
    return {};
  }
  base::Result<statsprovider::ExecuteResult> ExecuteQuery(
      const base::Context&, const statsprovider::QueryID& query) override {
    base::Result<statsprovider::ExecuteResult> r;
    r.value.Query = query;
    return r;
  }
  base::Result<statsprovider::QueryInfo> GetQuery(const base::Context&,
                                                  const statsprovider::QueryID&) override {
    return {};
  }
  base::Result<statsprovider::StreamHandler> GetStream(const base::Context&,
                                                       const statsprovider::QueryID*,
                                                       const statsprovider::StreamSpec&) override {
    return {};
  }
  base::Result<bool> IsAvailable(const base::Context&) override { return {true, {}}; }
  base::Result<bool> IsNetworkLayerPooled() override { return {true, {}}; }
  base::Result<statsprovider::ListResult> ListCounters(const base::Context&,
                                                       std::int64_t) override {
    return {};
  }
  base::Result<std::vector<statsprovider::QueryID>> ListQueries(const base::Context&) override {
    return {};
  }
  base::Error UpdateQuery(const base::Context&, const statsprovider::QueryID&,
                          const statsprovider::UpdateSpec&) override {
    return {};
  }
};

// Hands out the one provider object of each host, so the direct calls and the pool use the same.
class instantFactory final : public statsprovider::ProxyFactory {
 public:
  instantFactory() {
    for (int i = 0; i < kMaxHosts; ++i) {
      ids.push_back({"HOST", "host-" + std::to_string(i), "moid"});
      providers.push_back(std::make_shared<instantProvider>());
    }
  }
  base::Result<std::shared_ptr<Interface>> ByObj(const base::Context& ctx,
                                                 const statsprovider::Attributes&) override {
    return ByRsrcId(ctx, {});
  }
  base::Result<std::shared_ptr<Interface>> ByRsrcId(const base::Context&,
                                                    const pcommon::RsrcId& id) override {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == id) return {providers[i], {}};
    }
    return {nullptr, base::Error::New("unknown host")};
  }
  pcommon::RsrcType RsrcType() const override { return "HOST"; }

  std::vector<pcommon::RsrcId> ids;
  std::vector<std::shared_ptr<Interface>> providers;
};

struct fixture {
  fixture() {
    propool::Configuration c;
    c.Factories = {factory};
    c.Policy = "two-lanes";
    auto [started, err] = propool::Start(base::Context::Background(), c);
    if (err) std::abort();
    pool = started;
  }
  std::shared_ptr<instantFactory> factory = std::make_shared<instantFactory>();
  std::shared_ptr<propool::ProviderProxyPool> pool;
};

fixture& shared() {
  static fixture* const f = new fixture();
  return *f;
}

std::size_t hostOf(const benchmark::State& state) {
  return static_cast<std::size_t>(state.thread_index() % state.range(0));
}

void BM_PoolProxyPerCall(benchmark::State& state) {
  fixture& f = shared();
  const pcommon::RsrcId& id = f.factory->ids[hostOf(state)];
  const base::Context ctx = base::Context::Background();
  const statsprovider::QueryID query = "q-1";
  for (auto _ : state) {
    auto [proxy, err] = f.pool->Get(id, propool::usage::SamplingManager);
    auto r = proxy->ExecuteQuery(ctx, query);
    if (r.err) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PoolProxyKept(benchmark::State& state) {
  fixture& f = shared();
  auto [proxy, err] = f.pool->Get(f.factory->ids[hostOf(state)], propool::usage::SamplingManager);
  const base::Context ctx = base::Context::Background();
  const statsprovider::QueryID query = "q-1";
  for (auto _ : state) {
    auto r = proxy->ExecuteQuery(ctx, query);
    if (r.err) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

// The reference: the same provider objects called directly.
void BM_DirectReference(benchmark::State& state) {
  fixture& f = shared();
  Interface& provider = *f.factory->providers[hostOf(state)];
  const base::Context ctx = base::Context::Background();
  const statsprovider::QueryID query = "q-1";
  for (auto _ : state) {
    auto r = provider.ExecuteQuery(ctx, query);
    if (r.err) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}

void configure(benchmark::internal::Benchmark* b) {
  b->ArgName("hosts")->Arg(1)->Arg(kMaxHosts)->Threads(kThreads)->UseRealTime()->Repetitions(5);
}

BENCHMARK(BM_PoolProxyPerCall)->Apply(configure);
BENCHMARK(BM_PoolProxyKept)->Apply(configure);
BENCHMARK(BM_DirectReference)->Apply(configure);

}  // namespace

BENCHMARK_MAIN();
