/*
 * Turns mappings and a provider list into acquisition specs. For each mapping, buildAcqSpecs
 * gathers the host resources and the counters of the mapping's type, trims both lists to the
 * requested counts and has synthAcqSpecs cross them into one spec per pair. Sorting happens while
 * gathering, before the trim, so a "FIXED" mapping picks the same hosts and counters whatever
 * order the providers come in. A mapping that fails discards the specs built for earlier ones.
 */
#include "synthesis/build_acq_specs.h"

#include <algorithm>
#include <chrono>

#include "base/gofmt/unix_date.h"
#include "plogger/field.h"
#include "synthesis/json_field.h"
#include "synthesis/logger.h"

namespace peldor::synthesis {
namespace {

constexpr const char* kFixed = "FIXED";

// How many of `available` to take: all for a count of 0 or less.
std::size_t picked(int count, std::size_t available, const char* allText, const char* countText) {
  std::size_t n = available;
  if (count <= 0) {
    Loggers().Logger().Debug(allText);
  } else {
    // count is positive here, so the cast cannot wrap. The cap keeps the caller's resize() from
    // growing the list with blank entries: a count of 99 over 22 counters gives 22.
    n = std::min(static_cast<std::size_t>(count), available);
  }
  Loggers().Logger().Info(countText, plogger::Uint("Available", available),
                          plogger::Uint("Picked", n));
  return n;
}

dbs::AcqSpec synthAcqSpec(const SynthMapping& mapping, const pcommon::RsrcId& host,
                          const std::string& counter, const base::Clock& clock) {
  // The clock is read anew for each spec. With an Expiration of 600, a spec built at 1714566896
  // expires at 1714567496.
  const base::Time expiresOn = clock.Now() + std::chrono::seconds(mapping.Expiration);
  dbs::AcqSpec spec;
  spec.Counters.Cidmid.CID = counter;
  spec.Resources = std::vector<dbs::ResourceIdSpec>{{host, "EQUAL"}};
  spec.IntervalSecs = mapping.Interval;
  spec.Expiration = base::UnixSeconds(expiresOn);
  // The memo repeats the expiry as text in the local time zone, so it varies with the process's
  // zone while Expiration does not.
  spec.Memo = "synthetic AcqSpec: (expires-on: " + base::gofmt::LocalUnixDate(expiresOn) + ")";
  return spec;
}

}  // namespace

const std::map<std::string, std::vector<std::string>>& CounterRsrcMap() {
  // The map is built once, on first use, and never deleted, so the returned reference stays valid
  // even while static objects are destroyed at exit.
  static const auto* const counters = new std::map<std::string, std::vector<std::string>>{
      {"HOST", {"net.throughput.provisioned.HOST", "net.throughput.usable.HOST",
                "net.throughput.usage.HOST",       "net.throughput.contention.HOST",
                "cpu.capacity.provisioned.HOST",   "cpu.capacity.usage.HOST",
                "cpu.capacity.demand.HOST",        "cpu.capacity.contention.HOST",
                "cpu.corecount.provisioned.HOST",  "cpu.corecount.usage.HOST",
                "cpu.corecount.contention.HOST",   "mem.reservedCapacityPct.HOST",
                "mem.capacity.provisioned.HOST",   "mem.capacity.usable.HOST",
                "mem.capacity.usage.HOST",         "mem.capacity.contention.HOST",
                "mem.consumed.vms.HOST",           "mem.consumed.userworlds.HOST",
                "power.capacity.usable.HOST",      "power.capacity.usage.HOST",
                "power.capacity.usagePct.HOST",    "disk.throughput.usage.HOST"}},
  };
  return *counters;
}

std::vector<std::vector<pcommon::RsrcId>> getResources(
    const SynthMapping& mapping, const std::vector<ppm::Provider>& providers) {
  std::vector<std::vector<pcommon::RsrcId>> resources;
  for (const ppm::Provider& provider : providers) {
    // Providers that are not hosts are skipped. The mapping's RsrcType is not consulted, so a "VM"
    // mapping also gets hosts here and is stopped by its empty counter list instead.
    if (auto host = provider.AsSLTHost()) {
      resources.push_back({pcommon::RsrcId{"HOST", host->IdValue, "moid"}});
    }
  }
  if (mapping.Strategy == kFixed) {
    // Ids compare as text, so "host-10" sorts before "host-2". front() is valid because each list
    // was made with one element.
    std::sort(resources.begin(), resources.end(),
              [](const auto& a, const auto& b) { return a.front().IdValue < b.front().IdValue; });
  }
  Loggers().Logger().Info("resources", jsonField("resources", resources));
  return resources;
}

std::vector<std::string> getCounters(const SynthMapping& mapping) {
  std::vector<std::string> counters;
  // A type without an entry leaves the list empty, which buildAcqSpecs turns into an error.
  if (auto it = CounterRsrcMap().find(mapping.RsrcType); it != CounterRsrcMap().end()) {
    counters = it->second;
  }
  // The map lists the net counters first; after sorting, cpu.capacity.contention.HOST leads, so a
  // count of 1 takes that one.
  if (mapping.Strategy == kFixed) std::sort(counters.begin(), counters.end());
  return counters;
}

base::Result<std::vector<dbs::AcqSpec>> synthAcqSpecs(
    const SynthMapping& mapping, const std::vector<std::vector<pcommon::RsrcId>>& resources,
    const std::vector<std::string>& counters, const base::Clock& clock) {
  if (mapping.Strategy != kFixed) {
    Loggers().Logger().Error("Unknown strategy in mapping",
                             plogger::String("strategy", mapping.Strategy));
    return {{}, base::Error::New("Unknown Strategy in mapping")};
  }
  std::vector<dbs::AcqSpec> specs;
  // The product is the exact number of specs: 3 hosts and 5 counters reserve 15.
  specs.reserve(resources.size() * counters.size());
  for (const auto& resource : resources) {
    for (const std::string& counter : counters) {
      specs.push_back(synthAcqSpec(mapping, resource.front(), counter, clock));
    }
  }
  return {std::move(specs), {}};
}

base::Result<std::vector<dbs::AcqSpec>> buildAcqSpecs(const std::vector<SynthMapping>& mappings,
                                                      const std::vector<ppm::Provider>& providers,
                                                      const base::Clock& clock) {
  std::vector<dbs::AcqSpec> all;
  for (const SynthMapping& mapping : mappings) {
    std::vector<std::vector<pcommon::RsrcId>> resources = getResources(mapping, providers);
    std::vector<std::string> counters = getCounters(mapping);
    // This is tested before trimming because an empty list would make the cross product empty, and
    // the mapping would pass as a success that added nothing.
    if (resources.empty() || counters.empty()) {
      Loggers().Logger().Warn("resources/counters list is empty for given resouce type ",
                              plogger::String("Resource Type", mapping.RsrcType));
      return {{}, base::Error::New("resources/counters list is empty for given type")};
    }
    Loggers().Logger().Debug("resources", jsonField("rsrcIds", resources));
    Loggers().Logger().Debug("counters", jsonField("counterIds", counters));
    resources.resize(picked(mapping.RsrcCount, resources.size(),
                            "resource count is 0 or less. Picking up all resources",
                            "resource count"));
    counters.resize(picked(mapping.CounterCount, counters.size(),
                           "counter count is 0 or less. Picking up all counters", "counter count"));
    auto [specs, err] = synthAcqSpecs(mapping, resources, counters, clock);
    if (err) return {{}, err};
    all.insert(all.end(), std::make_move_iterator(specs.begin()),
               std::make_move_iterator(specs.end()));
  }
  return {std::move(all), {}};
}

}  // namespace peldor::synthesis
