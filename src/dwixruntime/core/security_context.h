// The security context of a call: credentials and the authenticated identity under keys such as
// "schemeId", "sessionId", "samlToken", "signature" and "authnIdentity". Values are of any
// reflected type: records the framework stores (an identity) or, for a context read from a
// request, the decoded JSON members as they came (WireValue tells them apart). Belongs to one
// call; never logged (it holds secrets).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/json/value.h"
#include "base/reflect/interface.h"

namespace peldor::dwixruntime::core {

using SecurityContextMap = std::map<std::string, base::reflect::Any, std::less<>>;

class SecurityContext {
 public:
  virtual ~SecurityContext() = default;
  virtual const SecurityContextMap& GetAllProperties() const = 0;
  // The value of `key`; nil when missing.
  virtual base::reflect::Any Property(std::string_view key) const = 0;
  virtual void SetProperty(std::string key, base::reflect::Any value) = 0;
};

class SecurityContextImpl final : public SecurityContext {
 public:
  const SecurityContextMap& GetAllProperties() const override { return contextData_; }
  base::reflect::Any Property(std::string_view key) const override;
  void SetProperty(std::string key, base::reflect::Any value) override;
  void SetContextMap(SecurityContextMap context) { contextData_ = std::move(context); }
  // The map as AppendSecurityProperties writes it.
  base::Result<std::string> MarshalJSON() const;

 private:
  SecurityContextMap contextData_;
};

// A property that came from the wire: the decoded JSON value; null for anything else.
const base::json::Value* WireValue(const base::reflect::Any& property);
// Holds a decoded JSON value as a property.
base::reflect::Any WireProperty(base::json::Value value);

// The text of a property that is a text: a std::string the framework stored, or a wire string.
std::optional<std::string> PropertyText(const base::reflect::Any& property);
// Appends a wire value: members in ascending byte order at every level, numbers as their text,
// strings with Go's escapes. The value's depth is the parser's bound on it.
void AppendWireValue(std::string& out, const base::json::Value& value);

// Appends the JSON object of `properties`: members in ascending key order, wire values with
// their members in ascending order at every level and numbers as their text, other values in
// their JSON form. Fails for a value that has no JSON form; `out` then holds a partial text.
base::Error AppendSecurityProperties(std::string& out, const SecurityContextMap& properties);

inline std::shared_ptr<SecurityContextImpl> NewSecurityContextImpl() {
  return std::make_shared<SecurityContextImpl>();
}

}  // namespace peldor::dwixruntime::core
