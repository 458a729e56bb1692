// StructureInfo: a structure of a service with its fields by name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/metadata/info/field_info.h"
#include "dwixruntime/metadata/info/info.h"
#include "dwixruntime/metadata/info/keyed.h"
#include "dwixruntime/metadata/info/misc_info.h"

namespace peldor::dwixruntime::metadata::info {

// Objects come from ComponentInfo::NewStructure during parsing, because user-defined types point
// at them without owning them. The parser sees them as Info when it files their fields.
class StructureInfo final : public Info {
 public:
  std::string Identifier() const override { return identifier_; }
  void SetIdentifier(std::string v) { identifier_ = std::move(v); }
  bool IsError() const { return isError_; }
  void SetIsError(bool v) { isError_ = v; }
  const std::string& Documentation() const { return documentation_; }
  const std::vector<std::string>& Privileges() const { return privileges_; }

  // The qualified return type keeps the type apart from this method, which has the same name.
  std::shared_ptr<info::FieldInfo> FieldInfo(std::string_view name) const {
    return Lookup(fieldinfo_, name);
  }
  void SetFieldInfo(std::string name, std::shared_ptr<info::FieldInfo> field) override {
    // A second field with the same name takes the place of the first, so the map holds one entry
    // per name.
    fieldinfo_[std::move(name)] = std::move(field);
  }
  const InfoMap<info::FieldInfo>& FieldInfoMap() const { return fieldinfo_; }
  std::vector<std::string> ListFieldInfo() const { return Names(fieldinfo_); }

 private:
  std::string identifier_;
  // Stays false until SetIsError says otherwise.
  bool isError_ = false;
  std::string documentation_;
  std::vector<std::string> privileges_;
  InfoMap<info::FieldInfo> fieldinfo_;
  InfoMap<EnumerationInfo> enumerationInfo_;
  InfoMap<UnionInfo> unionInfo_;
};

}  // namespace peldor::dwixruntime::metadata::info
