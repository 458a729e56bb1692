// PrivilegeParser: files the privilege section of one metadata file into a component: the default
// privileges of packages, the privileges of operations, and the privileges on property paths of
// operation inputs. Records the metamodel lacks are made bare (no identifier, no parameters).
//
// Runs once per file, at start-up, after every metamodel file, on the caller's thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "dwixruntime/metadata/info/service_info.h"

namespace peldor::dwixruntime::metadata {

// Privilege lists by key (package name, operation name, or operation "." property path).
using PrivilegeLists = std::map<std::string, std::vector<std::string>, std::less<>>;

class PrivilegeParser {
 public:
  // Fills `compinfo`; a new component when null.
  explicit PrivilegeParser(std::shared_ptr<info::ComponentInfo> compinfo = nullptr);

  // The decoder's error for bytes that are not JSON, and for a member that is not a map of
  // privilege lists; "dwix.metadata.parser.failure" when "privilege" or its "component" is not
  // an object, or a service member's name has no ".".
  base::Error Parse(std::string_view bytes);

  const std::shared_ptr<info::ComponentInfo>& Component() const { return compinfo_; }

 private:
  std::shared_ptr<info::ComponentInfo> compinfo_;
};

// Replaces each named package's privileges (filing a bare package when it is new).
void handleDefaultData(const PrivilegeLists& data, info::ComponentInfo& component);
// Files the privileges of the service `serviceID`: a key without "." replaces the operation's
// privileges, a key "operation.path" adds a PrivilegeInfo for the path to the operation.
void handleServiceData(std::string_view serviceID, const PrivilegeLists& data,
                       info::ComponentInfo& component);

}  // namespace peldor::dwixruntime::metadata
