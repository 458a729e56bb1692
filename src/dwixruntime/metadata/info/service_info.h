// ServiceInfo, PackageInfo and ComponentInfo: the levels above operations and structures.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/metadata/info/keyed.h"
#include "dwixruntime/metadata/info/misc_info.h"
#include "dwixruntime/metadata/info/operation_info.h"
#include "dwixruntime/metadata/info/structure_info.h"

namespace peldor::dwixruntime::metadata::info {

// The parser files a service in its package before reading the service's members, then fills it
// through the shared pointer. A service met again under the same name in the same package is
// filled further, not recreated.
class ServiceInfo {
 public:
  // The full, dotted service identifier.
  const std::string& Identifier() const { return identifier_; }
  void SetIdentifier(std::string v) { identifier_ = std::move(v); }

  // The return type is written with `info::` because this method hides the type of the same name
  // inside the class. The same holds for the other accessors in this file that are named after
  // their type.
  std::shared_ptr<info::OperationInfo> OperationInfo(std::string_view name) const {
    return Lookup(operationInfo_, name);
  }
  void SetOperationInfo(std::string name, std::shared_ptr<info::OperationInfo> op) {
    // Replaces the whole operation filed under this name. As ParseOperations builds a fresh
    // OperationInfo for each declaration, parameters found only in the earlier declaration
    // disappear from the service.
    operationInfo_[std::move(name)] = std::move(op);
  }
  const InfoMap<info::OperationInfo>& OperationInfoMap() const { return operationInfo_; }
  std::vector<std::string> ListOperationInfo() const { return Names(operationInfo_); }

  std::shared_ptr<info::StructureInfo> StructureInfo(std::string_view name) const {
    return Lookup(structureInfo_, name);
  }
  void SetStructureInfo(std::string name, std::shared_ptr<info::StructureInfo> s) {
    // Drops only the service's own reference to a structure it replaces. One made by
    // ComponentInfo::NewStructure lives on in the component, so type references that point to it
    // remain valid.
    structureInfo_[std::move(name)] = std::move(s);
  }
  const InfoMap<info::StructureInfo>& StructureInfoMap() const { return structureInfo_; }
  std::vector<std::string> ListStructureInfo() const { return Names(structureInfo_); }

 private:
  std::string identifier_;
  std::string documentation_;
  std::vector<std::string> privileges_;
  std::vector<std::shared_ptr<AuthenticationScheme>> authenticationScheme_;
  InfoMap<EnumerationInfo> enumerationInfo_;
  InfoMap<info::OperationInfo> operationInfo_;
  InfoMap<RoutingInfo> routingInfo_;
  InfoMap<info::StructureInfo> structureInfo_;
};

// Groups services by name. Packages are merged across declarations: if one file declares a package
// with service "x" and another declares the same package with "y", both read into one component,
// the package ends up with both services.
class PackageInfo {
 public:
  const std::string& Identifier() const { return identifier_; }
  void SetIdentifier(std::string v) { identifier_ = std::move(v); }
  const std::string& Documentation() const { return documentation_; }
  void SetDocumentation(std::string v) { documentation_ = std::move(v); }

  // The package's default privileges.
  const std::vector<std::string>& Privileges() const { return privileges_; }
  void SetPrivileges(std::vector<std::string> v) { privileges_ = std::move(v); }
  // Adds to the list as it stands, duplicates included; SetPrivileges discards what was there
  // before.
  void AddPrivilege(std::string v) { privileges_.push_back(std::move(v)); }

  const std::vector<std::shared_ptr<info::AuthenticationScheme>>& AuthenticationScheme() const {
    return authenticationScheme_;
  }
  void SetAuthenticationScheme(std::vector<std::shared_ptr<info::AuthenticationScheme>> v) {
    authenticationScheme_ = std::move(v);
  }
  void AddToAuthenticationScheme(std::shared_ptr<info::AuthenticationScheme> s) {
    // Keeps the order of the calls and shares ownership of the scheme with the caller.
    authenticationScheme_.push_back(std::move(s));
  }

  // ParseServices relies on null for a name that is not filed: it then creates the service, and
  // otherwise goes on filling the one found.
  std::shared_ptr<info::ServiceInfo> ServiceInfo(std::string_view name) const {
    return Lookup(serviceInfo_, name);
  }
  void SetServiceInfo(std::string name, std::shared_ptr<info::ServiceInfo> s) {
    // Filing the same pointer again under its name changes nothing, which is what ParseServices
    // does for a service it has just looked up.
    serviceInfo_[std::move(name)] = std::move(s);
  }
  const InfoMap<info::ServiceInfo>& ServiceInfoMap() const { return serviceInfo_; }
  std::vector<std::string> ListServiceInfo() const { return Names(serviceInfo_); }

  std::shared_ptr<info::StructureInfo> StructureInfo(std::string_view name) const {
    return Lookup(structureInfo_, name);
  }
  void SetStructureInfo(std::string name, std::shared_ptr<info::StructureInfo> s) {
    structureInfo_[std::move(name)] = std::move(s);
  }
  const InfoMap<info::StructureInfo>& StructureInfoMap() const { return structureInfo_; }
  std::vector<std::string> ListStructureInfo() const { return Names(structureInfo_); }

  std::shared_ptr<info::EnumerationInfo> EnumerationInfo(std::string_view name) const {
    return Lookup(enumerationInfo_, name);
  }
  void SetEnumerationInfo(std::string name, std::shared_ptr<info::EnumerationInfo> e) {
    enumerationInfo_[std::move(name)] = std::move(e);
  }
  std::vector<std::string> ListEnumerationInfo() const { return Names(enumerationInfo_); }

  std::shared_ptr<info::RoutingInfo> RoutingInfo(std::string_view name) const {
    return Lookup(routingInfo_, name);
  }
  void SetRoutingInfo(std::string name, std::shared_ptr<info::RoutingInfo> r) {
    routingInfo_[std::move(name)] = std::move(r);
  }
  std::vector<std::string> ListRoutingInfo() const { return Names(routingInfo_); }

 private:
  std::string identifier_;
  std::string documentation_;
  std::vector<std::string> privileges_;
  std::vector<std::shared_ptr<info::AuthenticationScheme>> authenticationScheme_;
  InfoMap<info::EnumerationInfo> enumerationInfo_;
  InfoMap<info::RoutingInfo> routingInfo_;
  InfoMap<info::ServiceInfo> serviceInfo_;
  InfoMap<info::StructureInfo> structureInfo_;
};

// A component: its packages by name. It also keeps every structure read into it alive, so the
// structure references of user-defined types stay valid when a later declaration replaces a
// structure in its service.
class ComponentInfo {
 public:
  const std::string& Identifier() const { return identifier_; }
  // MetamodelParser::Parse calls this for each file, so a component fed from several files carries
  // the name given by the last one that got that far.
  void SetIdentifier(std::string v) { identifier_ = std::move(v); }
  const std::string& Documentation() const { return documentation_; }
  void SetDocumentation(std::string v) { documentation_ = std::move(v); }
  const std::string& Checksum() const { return checksum_; }
  void SetChecksum(std::string v) { checksum_ = std::move(v); }

  // ParsePackages tests the result for null to choose between a new package and one filed by an
  // earlier declaration.
  std::shared_ptr<info::PackageInfo> PackageInfo(std::string_view name) const {
    return Lookup(packageInfo_, name);
  }
  void SetPackageInfo(std::string name, std::shared_ptr<info::PackageInfo> p) {
    packageInfo_[std::move(name)] = std::move(p);
  }
  const InfoMap<info::PackageInfo>& PackageMap() const { return packageInfo_; }
  std::vector<std::string> ListPackageInfo() const { return Names(packageInfo_); }

  // A new structure owned by this component.
  std::shared_ptr<info::StructureInfo> NewStructure() {
    // emplace_back returns a reference to the stored pointer, and returning it by value copies it,
    // so the component and the caller share ownership. The structure cannot be found by name until
    // the caller files it in a service.
    return allStructures_.emplace_back(std::make_shared<info::StructureInfo>());
  }

 private:
  InfoMap<info::PackageInfo> packageInfo_;
  std::string identifier_;
  std::string documentation_;
  std::string checksum_;
  // UserDefinedTypeInfo holds plain pointers to these structures, so an entry must not be removed
  // while such types are in use. The list therefore only grows, and also keeps structures that a
  // later declaration has replaced in their service.
  std::vector<std::shared_ptr<info::StructureInfo>> allStructures_;
};

}  // namespace peldor::dwixruntime::metadata::info
