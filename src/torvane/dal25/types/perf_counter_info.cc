#include "torvane/dal25/types/perf_counter_info.h"

#include "base/reflect/value.h"

namespace peldor::torvane::dal25::types {

std::string ElementKey(const BaseElementDescription& d) {
  if (d.IsNil()) return "";
  base::reflect::Value held(d.type(), d.value());
  if (held.kind() == base::reflect::Kind::kPtr) {
    if (held.IsNil()) return "";
    held = held.Elem();
  }
  // ElementDescription and every record that extends it carry the key as "Key".
  auto [key, err] = held.FieldByName("Key");
  if (err) return "";
  const std::string* text = key.As<std::string>();
  return text ? *text : "";
}

std::string PerfCounterInfo::Name() const {
  return ElementKey(GroupInfo) + "." + ElementKey(NameInfo) + "." + RollupType.value;
}

}  // namespace peldor::torvane::dal25::types
