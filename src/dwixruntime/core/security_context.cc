#include "dwixruntime/core/security_context.h"

#include "base/json/encode.h"
#include "base/json/escape.h"

namespace peldor::dwixruntime::core {

base::reflect::Any SecurityContextImpl::Property(std::string_view key) const {
  auto it = contextData_.find(key);
  return it == contextData_.end() ? base::reflect::Any() : it->second;
}

void SecurityContextImpl::SetProperty(std::string key, base::reflect::Any value) {
  contextData_.insert_or_assign(std::move(key), std::move(value));
}

base::Result<std::string> SecurityContextImpl::MarshalJSON() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : contextData_) {
    if (!first) out += ',';
    first = false;
    base::json::AppendQuoted(out, key);
    out += ':';
    base::reflect::Any held = value;
    auto [text, err] = base::json::Marshal(base::reflect::Value::Of(held));
    if (err) return {"", err};
    out += text;
  }
  out += '}';
  return {out, {}};
}

}  // namespace peldor::dwixruntime::core
