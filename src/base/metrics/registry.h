// A registry of collectors and the gather that reads them all.
//
// The process-wide DefaultRegistry() is created on first use and registers the process metrics
// itself; tests construct their own Registry. Every method is safe from any number of threads,
// and Gather may run while the metrics are updated.
//
// Registration checks each family a collector describes: a valid metric name, valid and unique
// label names, valid help text, settings the collector accepts. A name that is already taken
// gives an error carrying an AlreadyRegistered payload, which names the collector that holds it
// and whether it is of the same kind, so a get-or-create caller can reuse it:
//
//   if (auto* dup = err.As<AlreadyRegistered>()) {
//     if (auto c = std::dynamic_pointer_cast<Counter>(dup->existing)) ...
//   }
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/metrics/collector.h"

namespace peldor::base::metrics {

// The payload of a registration refused because a name is taken.
struct AlreadyRegistered {
  std::shared_ptr<Collector> existing;  // the collector holding the name
  std::string name;                     // the name asked for
  MetricType existing_type;             // the type of the family registered under it
  MetricType requested_type;            // the type the refused collector described
  // The same type and the same label names: the existing collector can stand in for the new one.
  bool same_kind = false;
};

// A collector registered under a name, and the description it gave of that name.
struct Registered {
  std::shared_ptr<Collector> collector;
  Desc desc;
};

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Registers every family `c` describes, or none of them.
  Error Register(std::shared_ptr<Collector> c);
  // As Register; a refusal is a programming error and throws base::Panic.
  void MustRegister(std::shared_ptr<Collector> c);
  // Removes the collector that holds `c`'s names; false when it is not registered.
  bool Unregister(const std::shared_ptr<Collector>& c);

  // The collector registered under `name` and what it described for it.
  std::optional<Registered> Lookup(std::string_view name) const;

  // Every family of every collector, sorted by name, each family's series sorted by their
  // labels. Families without series are left out. A collector that throws (a gauge function)
  // or produces a family it did not describe makes the gather report an error; the families
  // gathered from the other collectors are still returned.
  Result<std::vector<MetricFamily>> Gather() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, Registered, std::less<>> by_name_;
  std::vector<std::shared_ptr<Collector>> collectors_;
};

// The process-wide registry, with the process metrics registered.
Registry& DefaultRegistry();

}  // namespace peldor::base::metrics
