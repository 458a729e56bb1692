// ApplicationContext: free key/value properties that travel with a call ("opId",
// "accept-language", "timezone", ...). A key may be present without a text. Belongs to one call;
// copies made with Copy are independent.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace peldor::dwixruntime::core {

using WireData = std::map<std::string, std::optional<std::string>, std::less<>>;

class ApplicationContext {
 public:
  explicit ApplicationContext(WireData wireData = {}) : wireData_(std::move(wireData)) {}

  // The text of `key`; none both for a missing key and for a key without text.
  std::optional<std::string> GetProperty(std::string_view key) const;
  // True for a key without text too.
  bool HasProperty(std::string_view key) const { return wireData_.contains(key); }
  void SetProperty(std::string key, std::optional<std::string> value);
  // The live map.
  WireData& GetAllProperties() { return wireData_; }
  const WireData& GetAllProperties() const { return wireData_; }
  // A new context with the same keys and texts.
  std::shared_ptr<ApplicationContext> Copy() const;
  // One member per key in ascending key order, holding the text or null: {"a":null,"b":"x"}.
  std::string MarshalJSON() const;

 private:
  WireData wireData_;
};

inline std::shared_ptr<ApplicationContext> NewApplicationContext(WireData wireData = {}) {
  return std::make_shared<ApplicationContext>(std::move(wireData));
}

}  // namespace peldor::dwixruntime::core
