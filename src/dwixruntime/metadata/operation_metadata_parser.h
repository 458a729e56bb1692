// OperationMetadataParser: for one call, the parameter privilege entries of an operation: for
// each property path that carries privileges, the structure value (by type name) and the field in
// it whose values are the resource identifiers to check, with their resource type and the path's
// privileges.
//
// Made afresh for each call on the request's thread; it only reads the shared metadata records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/metadata/info/keyed.h"
#include "dwixruntime/metadata/info/service_info.h"

namespace peldor::dwixruntime::metadata {

// One field whose values are resource identifiers, inside the structure value its key names.
struct ParamPrivilegeInfo {
  std::string paramName;
  std::string resourceType;
  std::string resourceTypeHolder;
  std::vector<std::string> privileges;
};

// Structure type name (or "<type name>-<field>#<name>") to its entries, in the order made.
using ParamPrivilegeMap = std::map<std::string, std::vector<ParamPrivilegeInfo>, std::less<>>;

class OperationMetadataParser {
 public:
  OperationMetadataParser(std::string operationInputName,
                          std::shared_ptr<const info::OperationInfo> operationInfo,
                          const info::InfoMap<info::StructureInfo>& structureInfoMap)
      : operationInputName_(std::move(operationInputName)),
        operationInfo_(std::move(operationInfo)),
        structureInfoMap_(structureInfoMap) {}

  // Walks every property path of the operation; never fails (problems are logged and passed
  // over). Empty for an operation without property-path privileges.
  const ParamPrivilegeMap& GeneratePrivilegeInfo();

 private:
  void generatePrivInfoForPath(std::string_view path, const std::vector<std::string>& privileges);
  // The structure a field's type leads to, or null.
  const info::StructureInfo* processFieldType(const info::FieldInfo& field,
                                              const info::TypeInfo* type) const;
  // Files the entry of the last element; null when the element names no field.
  const ParamPrivilegeInfo* processFieldInfo(const std::string& typeName,
                                             std::string_view lastElement,
                                             const info::InfoMap<info::FieldInfo>& fields,
                                             const std::vector<std::string>& privileges);

  std::string operationInputName_;
  std::shared_ptr<const info::OperationInfo> operationInfo_;
  const info::InfoMap<info::StructureInfo>& structureInfoMap_;
  ParamPrivilegeMap paramPrivilegeInfo_;
};

}  // namespace peldor::dwixruntime::metadata
