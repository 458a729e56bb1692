/*
 * Keeps one map from type name to type descriptor, filled by the register_*.cc groups through
 * registry::Add and read by Types and ForEachType. No lock guards the map, so RegisterTypes and
 * every AddType call must finish before lookups start. The map's transparent comparison lets a
 * lookup use a string_view without building a string.
 */
#include "torvane/dal25/types/registry.h"

#include <map>
#include <mutex>
#include <string>

#include "torvane/dal25/types/register.h"

namespace peldor::torvane::dal25::types {
namespace {

namespace reflect = base::reflect;

using Table = std::map<std::string, const reflect::Type*, std::less<>>;

// Built on first use, so an AddType call made during static initialisation finds a constructed
// table.
Table& Registry() {
  static Table table;
  return table;
}

void Fill() {
  registry::AddCoreTypes();
  registry::AddPropertyCollectorTypes();
  registry::AddEventTypes();
  registry::AddHostTypes();
  registry::AddVmAndNetworkTypes();
  registry::AddComputeTypes();
  registry::AddDeviceTypes();
  registry::AddHostRecordTypes();
  registry::AddSpecTypes();
}

}  // namespace

namespace registry {

// A name already present is overwritten: the last registration wins, without an error.
void Add(const reflect::Type* t, std::string_view name) {
  Registry()[std::string(name.empty() ? std::string_view(t->name) : name)] = t;
}

}  // namespace registry

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, Fill);
}

void AddType(std::string_view name, const reflect::Type* type) { registry::Add(type, name); }

// The exact name is tried first. "dal25:HostListSummary" then falls back to "HostListSummary"; one
// prefix is removed, not several.
const reflect::Type* Types(std::string_view name) {
  const Table& table = Registry();
  if (auto it = table.find(name); it != table.end()) return it->second;
  constexpr std::string_view kPrefix = "dal25:";
  if (name.starts_with(kPrefix)) {
    if (auto it = table.find(name.substr(kPrefix.size())); it != table.end()) return it->second;
  }
  return nullptr;
}

void ForEachType(const std::function<void(std::string_view, const reflect::Type*)>& fn) {
  for (const auto& [name, type] : Registry()) fn(name, type);
}

}  // namespace peldor::torvane::dal25::types
