// FieldInfo: one field of a structure, or one parameter of an operation: its name, its type and
// the annotations that say what its values identify.
#pragma once

#include <string>
#include <vector>

#include "dwixruntime/metadata/info/types.h"

namespace peldor::dwixruntime::metadata::info {

class FieldInfo {
 public:
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string v) { fieldName_ = std::move(v); }
  const std::string& Documentation() const { return documentation_; }
  void SetDocumentation(std::string v) { documentation_ = std::move(v); }
  bool IsIdentifierPolymorphic() const { return isIdentifierPolymorphic_; }
  void SetIsIdentifierPolymorphic(bool v) { isIdentifierPolymorphic_ = v; }
  // The resource type of the identifiers the field carries ("HOST").
  const std::string& IdentifierType() const { return identifierType_; }
  void SetIdentifierType(std::string v) { identifierType_ = std::move(v); }
  const std::vector<std::string>& IdentifierTypes() const { return identifierTypes_; }
  void SetIdentifierTypes(std::vector<std::string> v) { identifierTypes_ = std::move(v); }
  // The field that names the resource type of a polymorphic identifier.
  const std::string& IdentifierTypeHolder() const { return identifierTypeHolder_; }
  void SetIdentifierTypeHolder(std::string v) { identifierTypeHolder_ = std::move(v); }
  const TypeInfoPtr& TypeInfo() const { return typeInfo_; }
  void SetTypeInfo(TypeInfoPtr v) { typeInfo_ = std::move(v); }
  // The structures a field of a structure-valued primitive type holds.
  const std::vector<std::string>& HasFieldsOfTypeNames() const { return hasFieldsOfTypeNames_; }
  void SetHasFieldsOfTypeNames(std::vector<std::string> v) { hasFieldsOfTypeNames_ = std::move(v); }
  void AddHasFieldsOfTypeName(std::string v) { hasFieldsOfTypeNames_.push_back(std::move(v)); }
  const std::string& Resource() const { return resource_; }
  void SetResource(std::string v) { resource_ = std::move(v); }
  const std::vector<std::string>& IsOneOf() const { return isOneOf_; }
  void SetIsOneOf(std::vector<std::string> v) { isOneOf_ = std::move(v); }
  void AddIsOneOf(std::string v) { isOneOf_.push_back(std::move(v)); }

 private:
  std::string fieldName_;
  std::string documentation_;
  bool isIdentifierPolymorphic_ = false;
  std::string identifierType_;
  std::vector<std::string> identifierTypes_;
  std::string identifierTypeHolder_;
  TypeInfoPtr typeInfo_;
  std::vector<std::string> hasFieldsOfTypeNames_;
  std::string resource_;
  std::vector<std::string> isOneOf_;
};

}  // namespace peldor::dwixruntime::metadata::info
