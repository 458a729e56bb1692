// Bindings of the two status services, each with one operation "get" that takes no input (its
// input is never read) and declares error, unauthenticated and unauthorized:
//
//   "com.tuvora.peldor.health"     "get" -> HealthInfo      (GET "/stats/health")
//   "com.tuvora.peldor.management" "get" -> ManagementInfo  (GET "/stats/management")
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// Whether the service is up. A false Ok is an answer, not an error.
struct HealthInfo : dwixruntime::bindings::LoggedStructureOf<HealthInfo> {
  bool Ok = false;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(HealthInfo, "peldor", PELDOR_FIELD(Ok, ""))

// One database's configuration; which database it is follows from the field that holds it.
struct ManagementDbsConfig : dwixruntime::bindings::LoggedStructureOf<ManagementDbsConfig> {
  std::string Name;
  int64_t Port = 0;
  std::string Version;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ManagementDbsConfig, "peldor", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Port, ""),
              PELDOR_FIELD(Version, ""))

// The core, state and time-series databases.
struct ManagementDbsConfigs : dwixruntime::bindings::LoggedStructureOf<ManagementDbsConfigs> {
  ManagementDbsConfig CoredbConfig;
  ManagementDbsConfig SttdbConfig;
  ManagementDbsConfig TsdbConfig;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ManagementDbsConfigs, "peldor", PELDOR_FIELD(CoredbConfig, ""),
              PELDOR_FIELD(SttdbConfig, ""), PELDOR_FIELD(TsdbConfig, ""))

// The time-series store's size: its maximum always, its actual size when known.
struct ManagementTsdbSizeInfo : dwixruntime::bindings::LoggedStructureOf<ManagementTsdbSizeInfo> {
  int64_t Maximum = 0;
  std::optional<int64_t> Actual;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ManagementTsdbSizeInfo, "peldor", PELDOR_FIELD(Maximum, ""), PELDOR_FIELD(Actual, ""))

struct ManagementInfo : dwixruntime::bindings::LoggedStructureOf<ManagementInfo> {
  ManagementDbsConfigs DbsConfigs;
  ManagementTsdbSizeInfo TsDbSize;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(ManagementInfo, "peldor", PELDOR_FIELD(DbsConfigs, ""), PELDOR_FIELD(TsDbSize, ""))

dwixruntime::bindings::BindingTypePtr HealthInfoBindingType();
dwixruntime::bindings::BindingTypePtr ManagementInfoBindingType();
dwixruntime::bindings::BindingTypePtr ManagementDbsConfigsBindingType();
dwixruntime::bindings::BindingTypePtr ManagementDbsConfigBindingType();
dwixruntime::bindings::BindingTypePtr ManagementTsdbSizeInfoBindingType();

// The implementations. Errors as for every provider (provider_call.h).
class HealthProvider {
 public:
  virtual ~HealthProvider() = default;
  virtual base::Result<HealthInfo> Get(const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

class ManagementProvider {
 public:
  virtual ~ManagementProvider() = default;
  virtual base::Result<ManagementInfo> Get(const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewHealthApiInterface(
    std::shared_ptr<HealthProvider> impl);
std::shared_ptr<dwixruntime::core::ApiInterface> NewManagementApiInterface(
    std::shared_ptr<ManagementProvider> impl);

}  // namespace peldor::dwixgen::peldor
