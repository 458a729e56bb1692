/*
 * Stores a call's properties in an ordered map whose values may lack a text, and writes them as a
 * JSON object.
 */
#include "dwixruntime/core/application_context.h"

#include "base/json/value.h"
#include "base/json/write.h"

namespace peldor::dwixruntime::core {

std::optional<std::string> ApplicationContext::GetProperty(std::string_view key) const {
  auto it = wireData_.find(key);
  return it == wireData_.end() ? std::nullopt : it->second;
}

void ApplicationContext::SetProperty(std::string key, std::optional<std::string> value) {
  // Replaces an existing value; passing no text keeps the key and does not remove it.
  wireData_.insert_or_assign(std::move(key), std::move(value));
}

std::shared_ptr<ApplicationContext> ApplicationContext::Copy() const {
  return std::make_shared<ApplicationContext>(wireData_);
}

std::string ApplicationContext::MarshalJSON() const {
  std::vector<base::json::Value::Member> members;
  for (const auto& [key, text] : wireData_) {
    // A key without text becomes null, while an empty text stays a JSON string.
    members.emplace_back(key, text ? base::json::Value::String(*text) : base::json::Value());
  }
  return base::json::Write(base::json::Value::Object(std::move(members)));
}

}  // namespace peldor::dwixruntime::core
