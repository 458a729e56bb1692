#include "torvane/dal25/types/registry.h"

#include <map>
#include <mutex>
#include <string>

#include "base/reflect/registry.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/perf_counter_info.h"

namespace peldor::torvane::dal25::types {
namespace {

namespace reflect = base::reflect;

using Table = std::map<std::string, const reflect::Type*, std::less<>>;

Table& Registry() {
  static Table table;
  return table;
}

template <class T>
void Add() {
  const reflect::Type* t = reflect::TypeOf<T>();
  Registry()[t->name] = t;
}

// Records that only references to T and to the records extending it satisfy interface I, and
// registers T under "Base" + its name.
template <class I, class T>
void AddBase() {
  reflect::RegisterImplementer<I, T>(/*by_reference=*/true);
  const reflect::Type* t = reflect::TypeOf<T>();
  Registry()["Base" + t->name] = t;
}

template <class I, class... T>
void AddImplementers() {
  (reflect::RegisterImplementer<I, T>(/*by_reference=*/true), ...);
}

void Fill() {
  Add<ManagedObjectReference>();
  Add<ArrayOfManagedObjectReference>();
  Add<ArrayOfString>();
  Add<LocalizableMessage>();
  Add<MethodFault>();
  Add<RuntimeFault>();
  Add<SecurityError>();
  Add<NoPermission>();
  Add<NotAuthenticated>();
  Add<LocalizedMethodFault>();
  Add<Description>();
  Add<ElementDescription>();
  Add<PerfSummaryType>();
  Add<PerfCounterInfo>();

  AddBase<BaseMethodFault, MethodFault>();
  AddImplementers<BaseMethodFault, RuntimeFault, SecurityError, NoPermission, NotAuthenticated>();
  AddBase<BaseElementDescription, ElementDescription>();
}

}  // namespace

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, Fill);
}

const reflect::Type* Types(std::string_view name) {
  const Table& table = Registry();
  if (auto it = table.find(name); it != table.end()) return it->second;
  constexpr std::string_view kPrefix = "dal25:";
  if (name.starts_with(kPrefix)) {
    if (auto it = table.find(name.substr(kPrefix.size())); it != table.end()) return it->second;
  }
  return nullptr;
}

}  // namespace peldor::torvane::dal25::types
