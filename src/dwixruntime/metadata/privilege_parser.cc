/*
 * Reads the privilege section of a metadata file and files its lists into the component's packages
 * and operations. Parse checks the outer objects, decodes each member into privilege lists and
 * passes them to the handler for package defaults or for one service. Both handlers look records
 * up first and add bare ones where none exist, so they can fill a component in which some or all
 * of the records are absent.
 */
#include "dwixruntime/metadata/privilege_parser.h"

#include "base/json/decode.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/metadata/parse_support.h"

namespace peldor::dwixruntime::metadata {
namespace {

// A new package is filed before it is returned, so what the caller then sets on it shows in the
// component too.
std::shared_ptr<info::PackageInfo> PackageOrBare(info::ComponentInfo& component,
                                                 std::string_view name) {
  std::shared_ptr<info::PackageInfo> package = component.PackageInfo(name);
  if (package == nullptr) {
    package = std::make_shared<info::PackageInfo>();
    component.SetPackageInfo(std::string(name), package);
  }
  return package;
}

std::shared_ptr<info::OperationInfo> OperationOrBare(info::ServiceInfo& service,
                                                     std::string_view name) {
  std::shared_ptr<info::OperationInfo> operation = service.OperationInfo(name);
  if (operation == nullptr) {
    operation = std::make_shared<info::OperationInfo>();
    service.SetOperationInfo(std::string(name), operation);
  }
  return operation;
}

}  // namespace

PrivilegeParser::PrivilegeParser(std::shared_ptr<info::ComponentInfo> compinfo)
    : compinfo_(std::move(compinfo)) {
  // The handlers dereference the component, so it must not stay null.
  if (compinfo_ == nullptr) compinfo_ = std::make_shared<info::ComponentInfo>();
}

base::Error PrivilegeParser::Parse(std::string_view bytes) {
  auto [root, err] = DecodeMetadata(bytes);
  if (err) return err;
  const base::json::Value* privilege = Member(root, "privilege");
  if (privilege == nullptr || !privilege->IsObject()) {
    return ParserFailure(
        "Json Data attribute privilege doesnot exists or assertion to map[string]interface{} "
        "failed");
  }
  const base::json::Value* component = privilege->Find("component");
  if (component == nullptr || !component->IsObject()) {
    return ParserFailure("Json Data attribute privilege has no component object");
  }
  // An error returns at once, and the members handled before it stay filed.
  for (const auto& [key, value] : component->members()) {
    // Skipped before decoding, so its value need not be a map of lists.
    if (key == "name") continue;
    PrivilegeLists lists;
    if (base::Error e = base::json::DecodeValue(value, base::reflect::Value::Of(lists))) return e;
    // Tested before the dot check, which "default" would fail.
    if (key == "default") {
      handleDefaultData(lists, *compinfo_);
    } else if (key.find('.') == std::string::npos) {
      return ParserFailure("privilege component member `" + key +
                           "` is no dotted service identifier");
    } else {
      handleServiceData(key, lists, *compinfo_);
    }
  }
  return {};
}

void handleDefaultData(const PrivilegeLists& data, info::ComponentInfo& component) {
  for (const auto& [packageName, privileges] : data) {
    PackageOrBare(component, packageName)->SetPrivileges(privileges);
  }
}

// Expects a dotted identifier, which Parse has checked: "a.b.svc" is filed in package "a.b" under
// its full identifier.
void handleServiceData(std::string_view serviceID, const PrivilegeLists& data,
                       info::ComponentInfo& component) {
  const std::string_view packageName = serviceID.substr(0, serviceID.rfind('.'));
  std::shared_ptr<info::PackageInfo> package = PackageOrBare(component, packageName);
  std::shared_ptr<info::ServiceInfo> service = package->ServiceInfo(serviceID);
  if (service == nullptr) {
    service = std::make_shared<info::ServiceInfo>();
    package->SetServiceInfo(std::string(serviceID), service);
  }
  // "ghost" has no dot and replaces the privileges of operation "ghost"; "ghost.x.y" adds an entry
  // for path "x.y" to the same operation. Either may come first, as both find or make the
  // operation. Filing the same data twice leaves the plain lists as they were but adds the path
  // entries again.
  for (const auto& [key, privileges] : data) {
    const size_t dot = key.find('.');
    std::shared_ptr<info::OperationInfo> operation =
        OperationOrBare(*service, std::string_view(key).substr(0, dot));
    if (dot == std::string::npos) {
      operation->SetPrivileges(privileges);
    } else {
      operation->AddPrivilegeInfo(
          std::make_shared<info::PrivilegeInfo>(key.substr(dot + 1), privileges));
    }
  }
}

}  // namespace peldor::dwixruntime::metadata
