// OperationInfo: an operation of a service: its parameters by name, its own privileges and the
// privileges on property paths inside its input.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/data/struct_definition.h"
#include "dwixruntime/metadata/info/field_info.h"
#include "dwixruntime/metadata/info/info.h"
#include "dwixruntime/metadata/info/keyed.h"
#include "dwixruntime/metadata/info/misc_info.h"

namespace peldor::dwixruntime::metadata::info {

// The privileges that guard the resource identifiers at one property path of an operation's
// input ("spec.ids": the field "ids" of the parameter "spec").
class PrivilegeInfo {
 public:
  PrivilegeInfo() = default;
  // Both arguments are taken by value and moved in, so a caller passing temporaries pays for no
  // copy.
  PrivilegeInfo(std::string propertyPath, std::vector<std::string> privileges)
      : propertyPath_(std::move(propertyPath)), privileges_(std::move(privileges)) {}
  const std::string& PropertyPath() const { return propertyPath_; }
  void SetPropertyPath(std::string v) { propertyPath_ = std::move(v); }
  const std::vector<std::string>& Privileges() const { return privileges_; }
  void SetPrivileges(std::vector<std::string> v) { privileges_ = std::move(v); }
  // Appends with no check for duplicates, while SetPrivileges replaces the whole list.
  void AddPrivilege(std::string v) { privileges_.push_back(std::move(v)); }

 private:
  std::string propertyPath_;
  std::vector<std::string> privileges_;
};

// Shares the Info interface with StructureInfo, so MetamodelParser::ParseFields files an
// operation's parameters through the same SetFieldInfo call that files a structure's fields.
class OperationInfo final : public Info {
 public:
  // The operation's short name.
  std::string Identifier() const override { return serviceIdentifier_; }
  // Identifier() reads back this same field, serviceIdentifier_, and not operationIdentifier_.
  void SetIdentifier(std::string v) { serviceIdentifier_ = std::move(v); }

  // The parameters.
  std::shared_ptr<info::FieldInfo> FieldInfo(std::string_view name) const {
    return Lookup(parameters_, name);
  }
  void SetFieldInfo(std::string name, std::shared_ptr<info::FieldInfo> field) override {
    // Assigning through the key replaces a parameter already filed under that name; the two are
    // not merged.
    parameters_[std::move(name)] = std::move(field);
  }
  const InfoMap<info::FieldInfo>& FieldInfoMap() const { return parameters_; }
  std::vector<std::string> ListFieldInfo() const { return Names(parameters_); }

  const std::vector<std::string>& Privileges() const { return privileges_; }
  void SetPrivileges(std::vector<std::string> v) { privileges_ = std::move(v); }
  void AddPrivilege(std::string v) { privileges_.push_back(std::move(v)); }
  // The `info::` qualifier is needed: inside this class the plain name PrivilegeInfo means this
  // method, not the type.
  const std::vector<std::shared_ptr<info::PrivilegeInfo>>& PrivilegeInfo() const {
    return privilegeInfo_;
  }
  void AddPrivilegeInfo(std::shared_ptr<info::PrivilegeInfo> p) {
    // Entries keep the order in which they were added, and two entries with the same property path
    // both stay, since nothing here merges them.
    privilegeInfo_.push_back(std::move(p));
  }

 private:
  std::vector<std::string> privileges_;
  std::string serviceIdentifier_;
  std::string operationIdentifier_;
  std::map<std::string, std::vector<std::string>, std::less<>> parameterPrivileges_;
  std::vector<std::shared_ptr<const data::ErrorDefinition>> errors_;
  std::shared_ptr<RoutingInfo> routingInfo_;
  std::vector<std::shared_ptr<info::PrivilegeInfo>> privilegeInfo_;
  // Shared pointers let ParseFields file a parameter first and complete it afterwards, with the
  // changes visible through this map.
  InfoMap<info::FieldInfo> parameters_;
  InfoMap<UnionInfo> unions_;
  std::string documentation_;
  std::shared_ptr<info::FieldInfo> returnValue_;
  std::vector<std::shared_ptr<AuthenticationScheme>> authenticationScheme_;
};

}  // namespace peldor::dwixruntime::metadata::info
