// The simulated host fleet (tools/host_fleet.cc) under load: executes of a query of every VM
// counter over every VM (20 snapshots of 25 values each with the defaults) spread over all hosts
// of the estate, beside the cheapest call the same hosts answer in the same run (a counters list
// since the largest tracking number, whose answer holds nothing): what an execute costs above
// the floor of TLS, HTTP and JSON-RPC. Figures: the fleet program's start-up time and resident
// memory, and per round the calls per second and per core of the fleet process (the calls
// answered divided by the CPU seconds the fleet used meanwhile).
//
//   fleet_bench [hosts, default 2000] [seconds per run, default 5] [rounds, default 3]
//               [callers, default 16]
//
// The callers are threads of this process posting through one pooled HTTP client with a kept
// connection per host; each round runs both kinds of call, the order turning round by round.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../machine_load.h"
#include "base/http/client/client.h"
#include "base/json/parse.h"
#include "base/sync/context.h"
#include "testing/qbx_estate.h"
#include "testing/temp_dir.h"

namespace {

using peldor::base::Context;
using peldor::testing::QbxEstate;
using namespace peldor::base::http;

std::string Invoke(std::string_view service, std::string_view operation, std::string_view input,
                   const std::string& host) {
  return R"({"method":"invoke","params":{"input":{"STRUCTURE":{"operation-input":)" +
         std::string(input) + R"(}},"serviceId":")" + std::string(service) +
         R"(","ctx":{"appCtx":{"opId":"bench"},"securityCtx":{"schemeId":)"
         R"("com.tuvora.dwix.std.security.oauth","accessToken":"lifecycle-ticket-)" +
         host + R"("}},"operationId":")" + std::string(operation) + R"("},"id":1,"jsonrpc":"2.0"})";
}

std::string EveryVmCounter(const QbxEstate& estate) {
  std::string instances;
  int chandle = 0;
  for (const auto& entry : estate.catalogue()->entries()) {
    if (entry.counter.level != peldor::testing::QbxLevel::kVm) continue;
    instances +=
        (instances.empty() ? "" : ",") +
        std::string(R"({"STRUCTURE":{"com.tuvora.stats.provider.queries.stat_instance":)") +
        R"({"counter":")" + entry.counter.id + R"(","edition":1,"chandle":)" +
        std::to_string(++chandle) +
        R"(,"resource_ids":[{"STRUCTURE":{"map-entry":{"key":"vm","value":"*"}}}]}}})";
  }
  return R"({"spec":{"STRUCTURE":{"com.tuvora.stats.provider.queries.create_spec":)"
         R"({"view":"peldor","time_to_live":600,"instances":[)" +
         instances + "]}}}}";
}

struct Figures {
  double per_second = 0;
  double per_core = 0;
  long failures = 0;
};

// Posts `bodies[i]` to `urls[i]` from `callers` threads, host after host, for `seconds`.
Figures Drive(Client& client, pid_t fleet, const std::vector<std::string>& urls,
              const std::vector<std::string>& bodies, int callers, int seconds) {
  std::atomic<std::size_t> next = 0;
  std::atomic<long> done = 0;
  std::atomic<long> failed = 0;
  std::atomic<bool> stop = false;
  const double cpu_before = bench::CpuSeconds(fleet);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::jthread> threads;
  for (int t = 0; t < callers; ++t) {
    threads.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) {
        std::size_t i = next.fetch_add(1) % urls.size();
        ClientRequest request;
        request.method = "POST";
        request.url = urls[i];
        request.body = bodies[i];
        auto [res, err] = client.Do(Context::Background(), std::move(request));
        if (err || res.status != 200) {
          ++failed;
        } else {
          ++done;
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  threads.clear();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = bench::CpuSeconds(fleet) - cpu_before;
  return {done / elapsed, cpu > 0 ? done / cpu : 0, failed.load()};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each round shows as it ends
  const int hosts = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const int callers = argc > 4 ? std::atoi(argv[4]) : 16;

  peldor::testing::TempDir dir;
  const std::string estate_file = dir.File("estate.json");
  const std::string log_file = dir.File("fleet.log");
  pid_t fleet = fork();
  if (fleet == 0) {
    std::freopen(log_file.c_str(), "w", stderr);
    const std::string count = std::to_string(hosts);
    execl(PELDOR_HOST_FLEET, PELDOR_HOST_FLEET, "--hosts", count.c_str(), "--counters", "50",
          "--vms", "20", "--estate-out", estate_file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 1200 && !std::filesystem::exists(estate_file); ++i) {
    if (waitpid(fleet, nullptr, WNOHANG) == fleet) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  auto [estate, err] = QbxEstate::Read(estate_file);
  if (err) {
    std::fprintf(stderr, "the fleet did not start: %s\n%s", err.Text().c_str(),
                 bench::ReadAll(log_file).c_str());
    kill(fleet, SIGKILL);
    return 1;
  }
  std::string started = bench::ReadAll(log_file);
  std::printf("%s", started.substr(0, started.find('\n') + 1).c_str());

  ClientTlsConfig tls;
  tls.roots = RootsMode::kPem;
  tls.roots_pem = bench::ReadAll(estate.ca_file);
  ClientConfig config;
  config.tls = std::make_shared<ClientTls>(std::move(tls));
  // One kept connection per host for the whole run: a connection that expired would make the
  // measure one of TLS handshakes.
  config.max_idle_conns = hosts + callers;
  config.idle_conn_timeout = std::chrono::hours(1);
  auto client = NewClient(std::move(config));

  std::vector<std::string> urls;
  std::vector<std::string> lists;
  for (const auto& host : estate.hosts()) {
    urls.push_back("https://" + host.address + ":" + std::to_string(host.port) + "/stats");
    lists.push_back(Invoke("com.tuvora.stats.provider.counters", "list",
                           R"({"since":9223372036854775807})", host.id));
  }
  // One query per host, made by the callers at once (which also opens their connections).
  const std::string create = EveryVmCounter(estate);
  std::vector<std::string> executes(urls.size());
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < callers; ++t) {
      threads.emplace_back([&] {
        for (std::size_t i = next++; i < urls.size() && !failed; i = next++) {
          const std::string& host = estate.hosts()[i].id;
          ClientRequest request;
          request.method = "POST";
          request.url = urls[i];
          request.body = Invoke("com.tuvora.stats.provider.queries", "create", create, host);
          auto [res, create_err] = client->Do(Context::Background(), std::move(request));
          auto [answer, parse_err] = peldor::base::json::Parse(res.body);
          const auto* result = answer.Find("result");
          const auto* output = result ? result->Find("output") : nullptr;
          if (create_err || parse_err || output == nullptr) {
            std::fprintf(stderr, "creating the query on %s failed: %s\n", host.c_str(),
                         create_err ? create_err.Text().c_str() : res.body.c_str());
            failed = true;
            return;
          }
          executes[i] = Invoke("com.tuvora.stats.provider.queries", "execute",
                               R"({"query":")" + output->Find("query")->text() + R"("})", host);
        }
      });
    }
  }
  if (failed) {
    kill(fleet, SIGKILL);
    return 1;
  }

  std::printf("%d callers, %d s per run, calls of the fleet process (2 I/O threads):\n", callers,
              seconds);
  std::vector<double> execute_rates, execute_cores, list_rates, list_cores;
  for (int r = 0; r < rounds; ++r) {
    Figures e, l;
    if (r % 2 == 0) {
      e = Drive(*client, fleet, urls, executes, callers, seconds);
      l = Drive(*client, fleet, urls, lists, callers, seconds);
    } else {
      l = Drive(*client, fleet, urls, lists, callers, seconds);
      e = Drive(*client, fleet, urls, executes, callers, seconds);
    }
    std::printf(
        "  round %d: execute %8.0f/s %8.0f/s per core | empty list %8.0f/s %8.0f/s per core"
        "%s\n",
        r + 1, e.per_second, e.per_core, l.per_second, l.per_core,
        e.failures + l.failures > 0 ? " (with failures)" : "");
    execute_rates.push_back(e.per_second);
    execute_cores.push_back(e.per_core);
    list_rates.push_back(l.per_second);
    list_cores.push_back(l.per_core);
  }
  std::printf(
      "median: execute %.0f/s, %.0f per core-second; empty list %.0f/s, %.0f per core-second\n",
      Median(execute_rates), Median(execute_cores), Median(list_rates), Median(list_cores));
  kill(fleet, SIGINT);
  waitpid(fleet, nullptr, 0);
  return 0;
}
