// A simulated fleet of QBX hosts on loopback, for the quick start (scripts/run.sh) and the
// benchmarks of the data road: N hosts of a deterministic estate (testing/qbx_estate.h) served
// over TLS by one process (testing/qbx_host.h), each host on a port of 127.0.0.1 of its own, or
// with --address-mode each on an address of its own (127.0.0.2, 127.0.0.3, ...) and one port.
//
//   peldor-host-fleet [--hosts N] [--counters C | --host-counters H --vm-counters V] [--vms V]
//                     [--seed S] [--base-port P] [--address-mode] [--any-token]
//                     [--io-threads T] [--slow-every K --slow-secs S] [--estate-out FILE]
//
// With --slow-every K, every K-th host (the first, then every K-th after it) is slow: it answers
// each execution of a query only after S seconds (default 40), as a host under load may; every
// other request it answers at once.
//
// A certificate authority is made at start in a private temporary directory; its certificate's
// path is printed and written into the estate. By default a host accepts only its ticket from the
// management stand-in ("lifecycle-ticket-" and its id); --any-token makes it accept any token.
// Once every host listens the estate is written to FILE (whole, under a temporary name first)
// and the program serves until SIGINT or SIGTERM.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "testing/qbx_estate.h"
#include "testing/qbx_host.h"
#include "testing/tls_ca.h"
#include "tools/bounded_number.h"

namespace {

using peldor::testing::QbxEstate;
using peldor::testing::QbxEstateSize;
using peldor::testing::QbxHosts;
using peldor::testing::QbxListening;

// Descriptors the process needs besides one listener per host: its own files, the connections
// being accepted and served.
constexpr rlim_t kSpareFiles = 256;

struct Options {
  QbxEstateSize size{.hosts = 3, .host_counters = 5, .vm_counters = 5, .vms = 4, .seed = 1};
  QbxListening listening;
  bool any_token = false;
  int io_threads = 2;
  int slow_every = 0;
  int slow_secs = 40;
  std::string estate_out;
};

int Usage(std::string_view problem) {
  std::fprintf(stderr,
               "peldor-host-fleet: %.*s\n"
               "usage: peldor-host-fleet [--hosts N] [--counters C | --host-counters H "
               "--vm-counters V] [--vms V]\n"
               "                         [--seed S] [--base-port P] [--address-mode] "
               "[--any-token] [--io-threads T]\n"
               "                         [--slow-every K --slow-secs S] [--estate-out FILE]\n",
               static_cast<int>(problem.size()), problem.data());
  return 2;
}

// The options, or the problem with them.
std::optional<std::string> Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--address-mode") {
      o.listening.by_address = true;
      continue;
    }
    if (arg == "--any-token") {
      o.any_token = true;
      continue;
    }
    if (i + 1 >= argc) return "no value after " + std::string(arg);
    const char* value = argv[++i];
    auto number = [value](long long low, long long high) {
      return peldor::tools::BoundedNumber(value, low, high);
    };
    std::optional<long long> n;
    if (arg == "--estate-out") {
      o.estate_out = value;
    } else if (arg == "--hosts" && (n = number(1, 1 << 24))) {
      o.size.hosts = static_cast<int>(*n);
    } else if (arg == "--counters" && (n = number(0, 100000))) {
      o.size.vm_counters = static_cast<int>(*n / 2);
      o.size.host_counters = static_cast<int>(*n - *n / 2);
    } else if (arg == "--host-counters" && (n = number(0, 100000))) {
      o.size.host_counters = static_cast<int>(*n);
    } else if (arg == "--vm-counters" && (n = number(0, 100000))) {
      o.size.vm_counters = static_cast<int>(*n);
    } else if (arg == "--vms" && (n = number(0, 100000))) {
      o.size.vms = static_cast<int>(*n);
    } else if (arg == "--seed" && (n = number(0, INT64_MAX))) {
      o.size.seed = static_cast<std::uint64_t>(*n);
    } else if (arg == "--base-port" && (n = number(0, 65535))) {
      o.listening.base_port = static_cast<int>(*n);
    } else if (arg == "--io-threads" && (n = number(1, 64))) {
      o.io_threads = static_cast<int>(*n);
    } else if (arg == "--slow-every" && (n = number(0, 1 << 24))) {
      o.slow_every = static_cast<int>(*n);
    } else if (arg == "--slow-secs" && (n = number(1, 3600))) {
      o.slow_secs = static_cast<int>(*n);
    } else {
      return "bad option or value: " + std::string(arg) + " " + value;
    }
  }
  if (!o.listening.by_address && o.listening.base_port > 0 &&
      o.listening.base_port + o.size.hosts - 1 > 65535) {
    return std::to_string(o.size.hosts) + " hosts do not fit in the ports from " +
           std::to_string(o.listening.base_port);
  }
  return std::nullopt;
}

// Raises the soft limit of open files to the hard one; the problem when the hosts do not fit.
std::optional<std::string> RaiseFileLimit(int hosts) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return "cannot read the open-file limit";
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return "cannot raise the open-file limit";
  }
  const rlim_t needed = static_cast<rlim_t>(hosts) + kSpareFiles;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    return std::to_string(hosts) + " hosts need about " + std::to_string(needed) +
           " open files, but the limit is " + std::to_string(limit.rlim_cur) +
           " (raise the hard limit, e.g. with ulimit -Hn, or serve fewer hosts)";
  }
  return std::nullopt;
}

// The resident memory of the process in MiB, or -1.
double ResidentMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atof(line.c_str() + 6) / 1024;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (auto problem = Parse(argc, argv, options)) return Usage(*problem);
  if (auto problem = RaiseFileLimit(options.size.hosts)) {
    std::fprintf(stderr, "peldor-host-fleet: %s\n", problem->c_str());
    return 1;
  }

  // Blocked before the server's threads start, so they inherit the mask and sigwait below is
  // the only receiver.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const auto started = std::chrono::steady_clock::now();
  peldor::testing::TestCa ca("peldor host fleet ca");
  // A slow host's executions each hold a request back, at most one per query at once.
  const int slow_hosts = options.slow_every > 0
                             ? (options.size.hosts + options.slow_every - 1) / options.slow_every
                             : 0;
  QbxHosts hosts({.ca = &ca,
                  .io_threads = options.io_threads,
                  .held_requests = 64 + slow_hosts,
                  .record_requests = false});
  QbxEstate estate(options.size);
  estate.slow_every = options.slow_every;
  estate.slow_delay = std::chrono::seconds(options.slow_secs);
  estate.ca_file = ca.CertPath();
  estate.lifecycle_tickets = !options.any_token;
  if (auto err = estate.ServeOn(hosts, options.listening)) {
    std::fprintf(stderr, "peldor-host-fleet: %s\n", err.Text().c_str());
    return 1;
  }
  if (!options.estate_out.empty()) {
    if (auto err = estate.Write(options.estate_out)) {
      std::fprintf(stderr, "peldor-host-fleet: %s\n", err.Text().c_str());
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const auto& all = estate.hosts();
  std::fprintf(stderr,
               "peldor-host-fleet: %zu hosts (%d host and %d VM counters, %d VMs each, seed %llu) "
               "serving in %.2f s, %.0f MiB resident; %d slow hosts answering executions after "
               "%d s\n",
               all.size(), options.size.host_counters, options.size.vm_counters, options.size.vms,
               static_cast<unsigned long long>(options.size.seed), seconds, ResidentMiB(),
               slow_hosts, options.slow_secs);
  for (std::size_t i = 0; i < all.size() && i < 5; ++i) {
    std::fprintf(stderr, "  %s at https://%s:%d/stats\n", all[i].id.c_str(), all[i].address.c_str(),
                 all[i].port);
  }
  if (all.size() > 5) std::fprintf(stderr, "  ... and %zu more\n", all.size() - 5);
  std::fprintf(stderr, "peldor-host-fleet: CA certificate %s%s%s; Ctrl-C stops it\n",
               ca.CertPath().c_str(), options.estate_out.empty() ? "" : ", estate ",
               options.estate_out.c_str());
  int sig = 0;
  sigwait(&stop, &sig);
  return 0;
}
