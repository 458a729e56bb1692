/*
 * Turns the property paths of an operation into privilege entries, grouped under the structure
 * type that holds each path's last field. Each path is walked on its own: the elements before the
 * last move the walk from one field map to the next through the fields' types, and the last one
 * becomes an entry. Entries gather in a member map that is not cleared between runs, so one object
 * serves one run.
 */
#include "dwixruntime/metadata/operation_metadata_parser.h"

#include "base/strings/strings.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::metadata {
namespace {

// The element up to its first "#".
std::string_view FieldNameOf(std::string_view element) {
  // Without a "#", find gives npos and substr keeps the whole element: "list#key" gives "list",
  // "list" stays "list".
  return element.substr(0, element.find('#'));
}

}  // namespace

// The returned reference points into this object, so a caller that outlives the parser must copy
// the map.
const ParamPrivilegeMap& OperationMetadataParser::GeneratePrivilegeInfo() {
  for (const auto& p : operationInfo_->PrivilegeInfo()) {
    generatePrivInfoForPath(p->PropertyPath(), p->Privileges());
  }
  return paramPrivilegeInfo_;
}

// For "list.ids", the loop resolves "list" to a structure S and moves both the field map and the
// type name there; "ids" is then looked up in S and filed under "S".
void OperationMetadataParser::generatePrivInfoForPath(std::string_view path,
                                                      const std::vector<std::string>& privileges) {
  const std::vector<std::string_view> elements = base::strings::Split(path, ".");
  const info::InfoMap<info::FieldInfo>* fields = &operationInfo_->FieldInfoMap();
  std::string typeName = operationInputName_;
  for (size_t i = 0; i + 1 < elements.size(); ++i) {
    // Only logged: the walk goes on with the name before the "#".
    if (elements[i].find("#key") != std::string_view::npos) {
      log::Errorf("'#key' is only supported at the end, detected: %s", path);
    }
    std::shared_ptr<info::FieldInfo> field = info::Lookup(*fields, FieldNameOf(elements[i]));
    // A path through a field that does not exist guards nothing.
    if (field == nullptr) return;
    // On null, map and type name stay as they are, so the next element is looked up at the same
    // level as this one.
    if (const info::StructureInfo* s = processFieldType(*field, field->TypeInfo().get())) {
      fields = &s->FieldInfoMap();
      typeName = s->Identifier();
    }
  }
  processFieldInfo(typeName, elements.back(), *fields, privileges);
}

// Unwraps nested containers by recursion until a user-defined or primitive type is met. A map
// leads on through its value type, not its key; one without a value type recurses with null, which
// fails each cast below and ends in the final error.
const info::StructureInfo* OperationMetadataParser::processFieldType(
    const info::FieldInfo& field, const info::TypeInfo* type) const {
  if (const auto* generic = dynamic_cast<const info::GenericTypeInfo*>(type)) {
    return processFieldType(
        field, generic->IsMap() ? generic->MapValueType().get() : generic->ElementType().get());
  }
  if (const auto* user = dynamic_cast<const info::UserDefinedTypeInfo*>(type)) {
    return user->StructureInfo();
  }
  if (const auto* primitive = dynamic_cast<const info::PrimitiveTypeInfo*>(type)) {
    if (primitive->PrimitiveType() != info::DYNAMIC_STRUCTURE &&
        primitive->PrimitiveType() != info::STRUCTURE) {
      return nullptr;
    }
    // A primitive structure type does not say which structure it holds, so the field must name
    // exactly one.
    const std::vector<std::string>& names = field.HasFieldsOfTypeNames();
    if (names.empty()) {
      log::Error("No values for hasFieldsOfTypeNames detected");
      return nullptr;
    }
    if (names.size() > 1) {
      log::Error("Mulitple values for hasFieldsOfTypeNames detected");
      return nullptr;
    }
    return info::Lookup(structureInfoMap_, names.front()).get();
  }
  log::Errorf("processFieldType unknown fieldType info.TypeInfo provided : %v",
              type == nullptr ? "<nil>" : type->Name());
  return nullptr;
}

const ParamPrivilegeInfo* OperationMetadataParser::processFieldInfo(
    const std::string& typeName, std::string_view lastElement,
    const info::InfoMap<info::FieldInfo>& fields, const std::vector<std::string>& privileges) {
  // An element that names no field yields no entry.
  std::shared_ptr<info::FieldInfo> field = info::Lookup(fields, FieldNameOf(lastElement));
  if (field == nullptr) return nullptr;
  std::string key = typeName;
  std::string paramName(lastElement);
  // Under type S, "ids" gives key "S" and parameter "ids", while "ids#key" gives key "S-ids#key"
  // and parameter "key".
  if (size_t hash = lastElement.find('#'); hash != std::string_view::npos) {
    key += "-" + std::string(lastElement);
    paramName = std::string(lastElement.substr(hash + 1));
  }
  log::Debugf("typeName: %s", key);
  // Creates the key on first use; since unknown fields have returned already, no key is left with
  // an empty list.
  std::vector<ParamPrivilegeInfo>& entries = paramPrivilegeInfo_[key];
  entries.push_back(ParamPrivilegeInfo{std::move(paramName), field->IdentifierType(),
                                       field->IdentifierTypeHolder(), privileges});
  // Holds until the next entry under the same key, which may move the vector's elements.
  return &entries.back();
}

}  // namespace peldor::dwixruntime::metadata
