// The host provider's execute road: 16 callers executing one query of 20 VMs by 25 counters on
// one simulated host over TLS, through the provider pool and the host provider (token, request
// body, pooled client, answer decoded into ExecuteResult, bridge ids and "@self" rewritten),
// beside the same request bodies posted by the bare base::http client with the answers parsed by
// base/json's generic reader (a Value tree, no records), in the same run. Prints calls per second
// of every round of both, the order turning round by round, then min / median / max.
//
//   hostprovider_bench [seconds per run, default 3] [rounds, default 5]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../spread.h"
#include "base/json/parse.h"
#include "propool/propool.h"
#include "statsprovider/factory/pooled_http_client.h"
#include "statsprovider/factory/qbx_factory.h"
#include "testing/qbx_host.h"
#include "testing/qbx_provider_fakes.h"
#include "testing/tls_ca.h"

namespace {

namespace sp = peldor::statsprovider;
using peldor::base::Context;

constexpr int kCallers = 16;
constexpr int kVms = 20;
constexpr int kCounters = 25;

// Calls per second of `call` run by kCallers threads for `seconds`; failed calls are counted
// apart and reported.
double Run(const std::function<bool()>& call, double seconds) {
  std::atomic<bool> stop = false;
  std::atomic<long> done = 0, failed = 0;
  std::vector<std::thread> callers;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      while (!stop) {
        if (call()) {
          ++done;
        } else {
          ++failed;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : callers) t.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failed > 0) std::printf("  (%ld calls failed)\n", failed.load());
  return static_cast<double>(done) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;

  peldor::testing::TestCa ca;
  peldor::testing::QbxHostsOptions hostsOptions;
  hostsOptions.ca = &ca;
  peldor::testing::QbxHosts hosts(hostsOptions);
  std::vector<peldor::testing::QbxCounter> counters;
  for (int c = 0; c < kCounters; ++c) {
    counters.push_back({"vm.counter." + std::to_string(c), "vm.counter",
                        peldor::testing::QbxLevel::kVm, 1, "NUMBER", c + 1});
  }
  peldor::testing::QbxHostSpec spec;
  spec.id = "host-1";
  spec.catalogue = peldor::testing::QbxCatalogue::Of(counters);
  for (int v = 0; v < kVms; ++v) {
    spec.vms.push_back({"vm-1-" + std::to_string(v),
                        "4210b8d0-0000-0000-0000-" + std::to_string(100000000000 + v)});
  }
  if (hosts.Add(spec).err) {
    std::puts("the simulated host did not start");
    return 1;
  }

  // The service's side: the host factory in the provider pool, tokens from a fake inventory.
  auto inventory = std::make_shared<peldor::testing::TokenInventory>();
  sp::RidToRidMap known;
  for (const auto& vm : spec.vms) known[{"VM", vm.instance_uuid, "guid"}] = {"VM", vm.id, "moid"};
  auto factory = sp::factory::NewQbxStatsProviderFactory(
      inventory, std::make_shared<peldor::testing::MapBridgeConverter>(known), "", nullptr,
      {.trustedRootCAs = {ca.CertPem()}});
  peldor::propool::Configuration config;
  config.Factories = {factory};
  config.Policy = "free-for-all";
  auto [pool, poolErr] = peldor::propool::Start(Context::Background(), config);
  if (poolErr) {
    std::printf("pool: %s\n", poolErr.Text().c_str());
    return 1;
  }
  peldor::slthelper::Host record;
  record.IdValue = "host-1";
  record.DNSName = hosts.Address("host-1");
  record.Port = std::to_string(hosts.Port("host-1"));
  auto host = std::make_shared<const peldor::slthelper::Host>(record);
  auto [proxy, proxyErr] = pool->GetByObj({peldor::pcommon::RsrcTypeHost, "host-1", "moid"}, host,
                                          peldor::propool::usage::SamplingManager);
  sp::CreateSpec query{600, {}};
  for (int c = 0; c < kCounters; ++c) {
    query.CounterInstances.push_back(
        {"vm.counter." + std::to_string(c), 1, c + 1, {{"@self", "host-1"}, {"vm", "*"}}});
  }
  auto [created, createErr] = proxy->CreateQuery(Context::Background(), query);
  if (proxyErr || createErr) {
    std::puts("the query could not be created");
    return 1;
  }

  // The reference: the body the provider posts, sent as it is.
  hosts.ClearRequests();
  if (proxy->ExecuteQuery(Context::Background(), created.Query).err) {
    std::puts("the first execute failed");
    return 1;
  }
  const std::string body = hosts.Requests("host-1").at(0).body;
  auto [client, clientErr] =
      sp::factory::newQbxHTTPClient({ca.CertPem()}, [] { return std::uint64_t{4096}; });
  const peldor::base::json::ParseOptions options{
      .max_depth = 1000, .max_size = std::size_t{64} << 20, .first_value = true};
  const std::string url = hosts.StatsUrl("host-1");

  const std::function<bool()> viaProvider = [&] {
    auto [result, err] = proxy->ExecuteQuery(Context::Background(), created.Query);
    return !err && result.Snapshots.size() == static_cast<std::size_t>(kVms);
  };
  const std::function<bool()> bare = [&] {
    peldor::base::http::ClientRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.header.Set("Content-Type", "application/json");
    request.header.Set("Accept", "application/vnd.tuvora.dwix.cleanjson");
    auto [response, err] = client->Do(Context::Background(), std::move(request));
    if (err || response.status != 200) return false;
    auto [value, parseErr] = peldor::base::json::Parse(response.body, options);
    return !parseErr && value.IsObject();
  };

  std::printf(
      "execute of %d VMs x %d counters on one host over TLS, %d callers, %d rounds of %.1f s\n",
      kVms, kCounters, kCallers, rounds, seconds);
  std::vector<double> provider, reference;
  for (int r = 0; r < rounds; ++r) {
    hosts.ClearRequests();
    const bool providerFirst = r % 2 == 0;
    const double first = Run(providerFirst ? viaProvider : bare, seconds);
    hosts.ClearRequests();
    const double second = Run(providerFirst ? bare : viaProvider, seconds);
    provider.push_back(providerFirst ? first : second);
    reference.push_back(providerFirst ? second : first);
    std::printf(
        "  round %d: pool + host provider %8.1f calls/s   bare client + generic parse %8.1f "
        "calls/s\n",
        r + 1, provider.back(), reference.back());
  }
  std::printf("pool + host provider (calls/s), min / median / max: %s\n",
              bench::SpreadText(bench::SpreadOf(provider), "%.1f").c_str());
  std::printf("bare client + generic parse (calls/s), min / median / max: %s\n",
              bench::SpreadText(bench::SpreadOf(reference), "%.1f").c_str());
  std::printf("peak connections to the host: %d\n", hosts.PeakConnections("host-1"));
  return 0;
}
