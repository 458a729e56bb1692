// The security context of a call: credentials and the authenticated identity under keys such as
// "schemeId", "sessionId", "samlToken", "signature" and "authnIdentity". Values are of any
// reflected type. Belongs to one call; never logged (it holds secrets).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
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
  // The map as a JSON object, members in ascending key order, each value in its JSON form; a
  // value that has no JSON form fails it.
  base::Result<std::string> MarshalJSON() const;

 private:
  SecurityContextMap contextData_;
};

inline std::shared_ptr<SecurityContextImpl> NewSecurityContextImpl() {
  return std::make_shared<SecurityContextImpl>();
}

}  // namespace peldor::dwixruntime::core
