// MetamodelParser: merges the metamodel section of one metadata file into a component: packages,
// services, structures, operations, fields and their types and annotations. User-defined type
// references resolve against the structures read earlier from the same file.
//
// One parser per file; it runs once, at start-up, on the caller's thread.
#pragma once

#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/json/value.h"
#include "dwixruntime/metadata/info/keyed.h"
#include "dwixruntime/metadata/info/service_info.h"

namespace peldor::dwixruntime::metadata {

class MetamodelParser {
 public:
  // Fills `compinfo`; a new component when null.
  explicit MetamodelParser(std::shared_ptr<info::ComponentInfo> compinfo = nullptr);

  // Merges the file's metamodel section. The decoder's error for bytes that are not JSON; the
  // runtime error "dwix.metadata.parser.failure" at the first member that does not fit (what
  // was filed before it stays filed).
  base::Error Parse(std::string_view bytes);

  const std::shared_ptr<info::ComponentInfo>& Component() const { return compinfo_; }

 private:
  base::Error ParsePackages(const base::json::Value& packages);
  base::Error ParseServices(const base::json::Value& services, info::PackageInfo& package);
  base::Error ParseStructures(const base::json::Value& structures, info::ServiceInfo& service);
  base::Error ParseOperations(const base::json::Value& operations, info::ServiceInfo& service);
  base::Error ParseFields(const base::json::Value& fields, info::Info& container);
  base::Result<info::TypeInfoPtr> ParseType(const base::json::Value& type);
  base::Result<info::TypeInfoPtr> ParseGeneric(const base::json::Value& type);

  std::shared_ptr<info::ComponentInfo> compinfo_;
  // The structures read so far from this file.
  info::InfoMap<info::StructureInfo> structureInfo_;
};

}  // namespace peldor::dwixruntime::metadata
