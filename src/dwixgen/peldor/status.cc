/*
 * Gives the status records their wire descriptions and joins the health and management providers
 * to their skeletons. A record's GetType_ hands out the descriptor built by the matching function
 * here, and the skeletons name the same functions as the outputs of "get". A call therefore goes
 * from the operation's name to the provider's Get, and the record it answers is written field by
 * field as its descriptor lists.
 */
#include "dwixgen/peldor/status.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

// Virtual overrides, so a record held through its base still yields its own descriptor; a new
// record type needs both an override and a descriptor function.
BindingTypePtr HealthInfo::GetType_() const { return HealthInfoBindingType(); }
BindingTypePtr ManagementInfo::GetType_() const { return ManagementInfoBindingType(); }
BindingTypePtr ManagementDbsConfigs::GetType_() const { return ManagementDbsConfigsBindingType(); }
BindingTypePtr ManagementDbsConfig::GetType_() const { return ManagementDbsConfigBindingType(); }
BindingTypePtr ManagementTsdbSizeInfo::GetType_() const {
  return ManagementTsdbSizeInfoBindingType();
}

// Each entry gives the wire name, the C++ member as spelled in its PELDOR_FIELD, and the type. Ok
// = false goes out as "ok":false.
BindingTypePtr HealthInfoBindingType() {
  return NewRecordType<HealthInfo>("com.tuvora.peldor.health.info", {{"ok", "Ok", Boolean()}});
}

// Ref receives the function itself, not its result, so this descriptor can name others that are
// defined further down.
BindingTypePtr ManagementInfoBindingType() {
  return NewRecordType<ManagementInfo>(
      "com.tuvora.peldor.management.info",
      {{"dbs_configs", "DbsConfigs", Ref(ManagementDbsConfigsBindingType)},
       {"ts_db_size", "TsDbSize", Ref(ManagementTsdbSizeInfoBindingType)}});
}

// One record type serves all three keys, so a field added to it appears under each of them.
BindingTypePtr ManagementDbsConfigsBindingType() {
  return NewRecordType<ManagementDbsConfigs>(
      "com.tuvora.peldor.management.dbs_configs",
      {{"coredb_config", "CoredbConfig", Ref(ManagementDbsConfigBindingType)},
       {"sttdb_config", "SttdbConfig", Ref(ManagementDbsConfigBindingType)},
       {"tsdb_config", "TsdbConfig", Ref(ManagementDbsConfigBindingType)}});
}

// No field is Optional: a database left unfilled is still written, with "port":0.
BindingTypePtr ManagementDbsConfigBindingType() {
  return NewRecordType<ManagementDbsConfig>(
      "com.tuvora.peldor.management.dbs_config",
      {{"name", "Name", String()}, {"port", "Port", Integer()}, {"version", "Version", String()}});
}

// Only "actual" may be unset. A known size of zero is written as {"OPTIONAL":0} and stays distinct
// from an unknown one.
BindingTypePtr ManagementTsdbSizeInfoBindingType() {
  return NewRecordType<ManagementTsdbSizeInfo>(
      "com.tuvora.peldor.management.tsdb_size_info",
      {{"maximum", "Maximum", Integer()}, {"actual", "Actual", Optional(Integer())}});
}

// The error list is a filter as well as a declaration: an error from the provider that is not in
// it does not reach the client under its own name. Extend the list before letting Get answer a new
// kind of error.
std::shared_ptr<dwixruntime::core::ApiInterface> NewHealthApiInterface(
    std::shared_ptr<HealthProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  return NewApiSkeleton({.id = "com.tuvora.peldor.health",
                         .skeletonName = "HealthApiInterface",
                         .operations = {
                             {.name = "get",
                              .parameters = {},
                              .output = Ref(HealthInfoBindingType),
                              .errors = {kError, kUnauthenticated, kUnauthorized},
                              .call = Calls<&HealthProvider::Get>(impl),
                              .rest = {.httpMethod = "GET", .urlTemplate = "/stats/health"}},
                         }});
}

// Differs from the health skeleton only in its names, output and path; both operations are called
// "get", and the service id tells them apart.
std::shared_ptr<dwixruntime::core::ApiInterface> NewManagementApiInterface(
    std::shared_ptr<ManagementProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  return NewApiSkeleton({.id = "com.tuvora.peldor.management",
                         .skeletonName = "ManagementApiInterface",
                         .operations = {
                             {.name = "get",
                              .parameters = {},
                              .output = Ref(ManagementInfoBindingType),
                              .errors = {kError, kUnauthenticated, kUnauthorized},
                              .call = Calls<&ManagementProvider::Get>(impl),
                              .rest = {.httpMethod = "GET", .urlTemplate = "/stats/management"}},
                         }});
}

}  // namespace peldor::dwixgen::peldor
