/*
 * Keeps two views of the registered collectors under one shared_mutex: by_name_ maps each family
 * name to its holder and description, and collectors_ lists each collector for gathering. Register
 * and Unregister change both under the exclusive lock, so they stay in step. Gather copies the
 * list under a shared lock and then collects without it, checking each family's owner through
 * Lookup.
 */
#include "base/metrics/registry.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "base/errors/panic.h"
#include "base/metrics/names.h"
#include "base/metrics/process_collector.h"
#include "base/utf8/utf8.h"

namespace peldor::base::metrics {
namespace {

Error CheckDesc(const Desc& d) {
  // A settings error found when the metric was built comes first, wrapped so that the metric's
  // name appears in the text.
  if (d.err) return Error::Wrap(d.err, fmt::format("metric \"{}\": {}", d.name, d.err.Text()));
  if (Error err = CheckMetricName(d.name)) return err;
  if (!utf8::Valid(d.help)) {
    return Error::New(fmt::format("help text of \"{}\" is not valid UTF-8", d.name));
  }
  std::set<std::string_view> seen;
  for (const std::string& label : d.label_names) {
    if (Error err = CheckLabelName(label)) return err;
    if (!seen.insert(label).second) {
      return Error::New(fmt::format("label name \"{}\" is repeated in \"{}\"", label, d.name));
    }
  }
  return {};
}

// Compares label pairs in order, by name and then by value. Values compare as text, so "10" sorts
// before "9".
bool LabelsLess(const Metric& a, const Metric& b) { return a.labels < b.labels; }

}  // namespace

Error Registry::Register(std::shared_ptr<Collector> c) {
  if (!c) return Error::New("cannot register a null collector");
  std::vector<Desc> descs = c->Describe();
  if (descs.empty()) return Error::New("collector describes no metric");
  // Holds views into descs, whose strings must stay put while the set is in use; they are moved
  // only in the final loop.
  std::set<std::string_view> own;
  for (const Desc& d : descs) {
    if (Error err = CheckDesc(d)) return err;
    if (!own.insert(d.name).second) {
      return Error::New(fmt::format("collector describes \"{}\" twice", d.name));
    }
  }
  // Describe and the checks above run without the lock. From here it is held to the end, so no
  // other thread can take a name between the conflict check and the insertion.
  std::unique_lock lock(mu_);
  for (const Desc& d : descs) {
    auto it = by_name_.find(d.name);
    if (it == by_name_.end()) continue;
    const Registered& r = it->second;
    // Help text is not compared, so a collector differing only in help still counts as the same
    // kind.
    bool same_kind = r.desc.type == d.type && r.desc.label_names == d.label_names;
    std::string text =
        same_kind
            ? fmt::format("duplicate metrics collector registration attempted for \"{}\"", d.name)
            : fmt::format("\"{}\" is already registered as a {} of other labels or kind", d.name,
                          MetricTypeName(r.desc.type));
    return Error::WithPayload(std::move(text), AlreadyRegistered{.existing = r.collector,
                                                                 .name = d.name,
                                                                 .existing_type = r.desc.type,
                                                                 .requested_type = d.type,
                                                                 .same_kind = same_kind});
  }
  // Reached only when every name is free, which makes the registration all or nothing.
  for (Desc& d : descs) {
    // The key is copied first because moving d into Registered also moves its name away.
    std::string name = d.name;
    by_name_.emplace(std::move(name), Registered{c, std::move(d)});
  }
  collectors_.push_back(std::move(c));
  return {};
}

void Registry::MustRegister(std::shared_ptr<Collector> c) {
  if (Error err = Register(std::move(c))) throw Panic(err);
}

bool Registry::Unregister(const std::shared_ptr<Collector>& c) {
  std::unique_lock lock(mu_);
  auto it = std::find(collectors_.begin(), collectors_.end(), c);
  if (it == collectors_.end()) return false;
  collectors_.erase(it);
  // A collector may hold several names, and all of them must go. Matching is by pointer, not by
  // content.
  std::erase_if(by_name_, [&](const auto& entry) { return entry.second.collector == c; });
  return true;
}

std::optional<Registered> Registry::Lookup(std::string_view name) const {
  std::shared_lock lock(mu_);
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  // Returns a copy, so the collector stays alive for the caller even if it is unregistered after
  // the lock is released.
  return it->second;
}

Result<std::vector<MetricFamily>> Registry::Gather() const {
  std::vector<std::shared_ptr<Collector>> collectors;
  {
    std::shared_lock lock(mu_);
    // The copied pointers keep the collectors alive during the gather. Holding the lock further
    // would make Lookup below take it a second time on the same thread, which shared_mutex does
    // not allow.
    collectors = collectors_;
  }
  Result<std::vector<MetricFamily>> result;
  std::vector<MetricFamily>& families = result.value;
  std::vector<std::string> problems;
  for (const auto& c : collectors) {
    std::vector<MetricFamily> got;
    try {
      c->Collect(got);
    } catch (const std::exception& e) {
      problems.push_back(fmt::format("collecting failed: {}", e.what()));
      // Drops whatever this collector had produced before it threw, and goes on with the next.
      continue;
    }
    for (MetricFamily& f : got) {
      auto r = Lookup(f.name);
      // The name must belong to this very collector; one registered by another is refused as well.
      if (!r || r->collector != c) {
        problems.push_back(fmt::format("collected metric \"{}\" was not described", f.name));
        continue;
      }
      // Tested after the ownership check, so an undescribed family is reported even when it is
      // empty.
      if (f.metrics.empty()) continue;
      std::sort(f.metrics.begin(), f.metrics.end(), LabelsLess);
      families.push_back(std::move(f));
    }
  }
  std::sort(families.begin(), families.end(),
            [](const MetricFamily& a, const MetricFamily& b) { return a.name < b.name; });
  if (!problems.empty()) {
    std::string text = fmt::format("{} error(s) occurred while gathering:", problems.size());
    for (const std::string& p : problems) text += "\n* " + p;
    // The error is set beside the value, so a caller can still use the families that were
    // gathered.
    result.err = Error::New(std::move(text));
  }
  return result;
}

Registry& DefaultRegistry() {
  // Never destroyed: metrics are updated until the very end of the process, from threads that
  // may outlive static destruction.
  static Registry* registry = [] {
    // Initialisation of a local static runs once even with simultaneous first callers, so none
    // sees the registry before the process metrics are in it.
    auto* r = new Registry();
    r->MustRegister(NewProcessCollector());
    return r;
  }();
  return *registry;
}

}  // namespace peldor::base::metrics
