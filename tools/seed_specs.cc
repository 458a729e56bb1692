// Stores acquisition specs for every host of a simulated fleet's estate file (written by
// peldor-host-fleet) in the core database, before the service starts, so the service collects
// from the fleet at once (testing/estate_specs.h says which specs).
//
//   peldor-seed-specs --estate FILE --postgres-coredb CONNINFO [--interval SECS]
//                     [--expiration UNIX_SECS] [--host-specs-only | --vm-specs-only]
//
// CONNINFO is the service's own core-database setting (libpq's form; a password comes from
// PGPASSWORD or the password file, never from the command line). The interval defaults to 10
// seconds, the expiration to a week ahead. Prints one line per stored spec; running it again
// keeps the specs stored the first time.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "dbs/coredb.h"
#include "testing/estate_specs.h"
#include "testing/qbx_estate.h"
#include "tools/bounded_number.h"

namespace {

using peldor::testing::EstateSpecOptions;

int Usage(std::string_view problem) {
  std::fprintf(stderr,
               "peldor-seed-specs: %.*s\n"
               "usage: peldor-seed-specs --estate FILE --postgres-coredb CONNINFO "
               "[--interval SECS]\n"
               "                         [--expiration UNIX_SECS] "
               "[--host-specs-only | --vm-specs-only]\n",
               static_cast<int>(problem.size()), problem.data());
  return 2;
}

struct Options {
  std::string estate;
  std::string coredb;
  EstateSpecOptions specs;
};

// The options, or the problem with them.
std::optional<std::string> Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--host-specs-only") {
      o.specs.vm_specs = false;
      continue;
    }
    if (arg == "--vm-specs-only") {
      o.specs.host_specs = false;
      continue;
    }
    if (i + 1 >= argc) return "no value after " + std::string(arg);
    const char* value = argv[++i];
    std::optional<long long> n;
    if (arg == "--estate") {
      o.estate = value;
    } else if (arg == "--postgres-coredb") {
      o.coredb = value;
    } else if (arg == "--interval" && (n = peldor::tools::BoundedNumber(value, 1, 86400))) {
      o.specs.interval_secs = *n;
    } else if (arg == "--expiration" &&
               (n = peldor::tools::BoundedNumber(value, 1, 9223372036LL))) {
      o.specs.expiration = *n;
    } else {
      return "bad option or value: " + std::string(arg) + " " + value;
    }
  }
  if (o.estate.empty() || o.coredb.empty()) return "--estate and --postgres-coredb are needed";
  if (!o.specs.host_specs && !o.specs.vm_specs) return "no spec left to store";
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (auto problem = Parse(argc, argv, options)) return Usage(*problem);
  auto [estate, readErr] = peldor::testing::QbxEstate::Read(options.estate);
  if (readErr) {
    std::fprintf(stderr, "peldor-seed-specs: %s\n", readErr.Text().c_str());
    return 1;
  }
  try {
    std::unique_ptr<peldor::dbs::CoreDB> coredb =
        peldor::dbs::OpenCoreDb(options.coredb, 1, 0, 1, nullptr);
    auto [specs, err] = peldor::testing::SeedEstateSpecs(*coredb, estate, options.specs);
    std::ignore = coredb->CloseCoreDB();  // nothing is left to write
    if (err) {
      std::fprintf(stderr, "peldor-seed-specs: %s\n", err.Text().c_str());
      return 1;
    }
    for (const peldor::dbs::AcqSpec& spec : specs) {
      std::printf("acquisition spec %lld: counter set %lld every %lld s until %lld, %s\n",
                  static_cast<long long>(spec.Id), static_cast<long long>(spec.Counters.CounterSet),
                  static_cast<long long>(spec.IntervalSecs),
                  static_cast<long long>(spec.Expiration), spec.Memo.c_str());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "peldor-seed-specs: %s\n", e.what());
    return 1;
  }
  return 0;
}
