/*
 * Works out which privileges one call requires by combining API metadata with the actual input
 * value. LoadMetadata flattens the component tree into three lookup maps, and GetPrivilegeInfo
 * depends on those being filled. For a call, the operation is found by its full name,
 * OperationMetadataParser yields the guarded parameters grouped by structure name, and Visit walks
 * the input looking for them. Values under a guarded parameter go to PutResources, and every
 * entry, including the operation's and the package's, is merged through Put.
 */
#include "dwixruntime/security/privilege_provider.h"

#include <algorithm>
#include <string>

#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/l10n/error.h"
#include "dwixruntime/log/logger.h"
#include "dwixruntime/metadata/operation_metadata_parser.h"

namespace peldor::dwixruntime::security {
namespace {

base::Error Exception(std::string msg) {
  return l10n::NewRuntimeError("dwix.security.authorization.exception", {{"msg", std::move(msg)}});
}

// Adds `privileges` to the entry of `id`, each privilege once.
void Put(PrivilegeMap& map, ResourceIdentifier id, const std::vector<std::string>& privileges) {
  // Indexing creates the entry even when `privileges` is empty, so the id still appears in the
  // result. Merging {B, C} into a held {A, B} gives {A, B, C}, in order of first addition.
  std::vector<std::string>& held = map[std::move(id)];
  for (const std::string& privilege : privileges) {
    if (std::find(held.begin(), held.end(), privilege) == held.end()) held.push_back(privilege);
  }
}

// Resource entries for every STRING in `value`, through lists and optionals.
void PutResources(PrivilegeMap& map, const data::DataValuePtr& value,
                  const metadata::ParamPrivilegeInfo& param) {
  // The resource type and privileges come from `param`, the id from the text. An optional holding
  // the list ["x", "y"] thus yields two entries with the same privileges; an unset optional yields
  // none.
  if (auto text = data::ValueAs<data::StringValue>(value)) {
    Put(map, ResourceIdentifier(false, text->Value(), param.resourceType), param.privileges);
  } else if (auto list = data::ValueAs<data::ListValue>(value)) {
    for (const auto& element : list->List()) PutResources(map, element, param);
  } else if (auto optional = data::ValueAs<data::OptionalValue>(value)) {
    if (optional->IsSet()) PutResources(map, optional->Value(), param);
  }
}

// Looks for guarded parameters in every structure of `value`, each by its own name. Repeated
// entries of one parameter all apply.
void Visit(PrivilegeMap& map, const data::DataValuePtr& value,
           const metadata::ParamPrivilegeMap& params) {
  if (auto structure = data::ValueAs<data::StructValue>(value)) {
    // Entries are looked up by the structure's own name, so a nested structure is judged by its
    // own entries and not by its parent's. A structure without entries is still walked, because
    // deeper ones may have some.
    auto entries = params.find(structure->Name());
    for (const auto& [field, fieldValue] : structure->Fields()) {
      bool guarded = false;
      if (entries != params.end()) {
        for (const metadata::ParamPrivilegeInfo& param : entries->second) {
          if (param.paramName != field) continue;
          guarded = true;
          PutResources(map, fieldValue, param);
        }
      }
      // A guarded field has been read by PutResources already; only the other fields are searched
      // for further structures.
      if (!guarded) Visit(map, fieldValue, params);
    }
  } else if (auto list = data::ValueAs<data::ListValue>(value)) {
    for (const auto& element : list->List()) Visit(map, element, params);
  } else if (auto optional = data::ValueAs<data::OptionalValue>(value)) {
    if (optional->IsSet()) Visit(map, optional->Value(), params);
  }
}

}  // namespace

void PrivilegeProviderImpl::LoadMetadata() {
  // Cleared first so that a repeated load keeps nothing from the previous one.
  operationInfo_.clear();
  packageInfo_.clear();
  structureInfo_.clear();
  for (const auto& [componentName, component] : apiMetadata_->ComponentInfo()) {
    for (const auto& [packageName, package] : component->PackageMap()) {
      for (const auto& [name, structure] : package->StructureInfoMap()) {
        // Structures of packages and services share one map keyed by name alone. Within a package,
        // a service's structure replaces the package's structure of the same name.
        structureInfo_.insert_or_assign(name, structure);
      }
      for (const auto& [serviceId, service] : package->ServiceInfoMap()) {
        for (const auto& [name, structure] : service->StructureInfoMap()) {
          structureInfo_.insert_or_assign(name, structure);
        }
        for (const auto& [name, operation] : service->OperationInfoMap()) {
          // Service id "a.b.svc" and operation "get" make the key "a.b.svc.get", the form in which
          // GetPrivilegeInfo receives the name.
          operationInfo_.insert_or_assign(serviceId + "." + name, operation);
        }
      }
      packageInfo_.insert_or_assign(packageName, package);
    }
  }
}

base::Result<PrivilegeMap> PrivilegeProviderImpl::GetPrivilegeInfo(
    std::string_view fullyQualifiedOperName, const data::DataValuePtr& input) const {
  const std::string name(fullyQualifiedOperName);
  auto operation = metadata::info::Lookup(operationInfo_, name);
  if (operation == nullptr) {
    log::Error("Given fullyQualifiedOperName doesnot exists i.e. " + name);
    return {{}, Exception("given fullyQualifiedOperName doesnot exists " + name)};
  }
  PrivilegeMap privileges;
  // The null test must come first, since Type() is called through the pointer. A call without
  // input still gets its operation and package entries below.
  if (input == nullptr || input->Type() == data::VOID) {
    log::Debug("No Operation Input provided");
  } else if (auto structure = data::ValueAs<data::StructValue>(input)) {
    metadata::OperationMetadataParser parser(structure->Name(), operation, structureInfo_);
    Visit(privileges, input, parser.GeneratePrivilegeInfo());
  } else {
    return {{}, Exception("Input Data value is not of type StructValue")};
  }
  // The `true` flag keeps the operation's identifier apart from package and resource identifiers,
  // which are built with `false`.
  Put(privileges, ResourceIdentifier(true, name, ""), operation->Privileges());

  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t dot = name.find('.', start);
    // For the last part `dot` is npos; the oversized length is cut by substr to what remains of
    // the name.
    parts.push_back(name.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() < 3) {
    // The entries gathered so far are returned along with the error, so a filled map doesn't by
    // itself mean success.
    return {std::move(privileges),
            Exception("Package level privilege extraction failed due to invalid fully qualified "
                      "operation name")};
  }
  std::string packageName = parts[0];
  // Drops the last two parts, service and operation: "a.b.svc.get" gives "a.b". With exactly three
  // parts the loop doesn't run and the package is the first part. Writing `i + 2 < size` avoids an
  // unsigned subtraction.
  for (size_t i = 1; i + 2 < parts.size(); ++i) packageName += "." + parts[i];
  if (auto package = metadata::info::Lookup(packageInfo_, packageName)) {
    Put(privileges, ResourceIdentifier(false, packageName, ""), package->Privileges());
  }
  return {std::move(privileges), {}};
}

std::shared_ptr<PrivilegeProviderImpl> NewPrivilegeProviderImpl(
    std::shared_ptr<const metadata::ApiMetadata> apiMetadata) {
  auto provider = std::make_shared<PrivilegeProviderImpl>(std::move(apiMetadata));
  // The constructor leaves the maps empty, and lookups in them would find no operation, so
  // indexing happens before the provider is handed out.
  provider->LoadMetadata();
  return provider;
}

}  // namespace peldor::dwixruntime::security
