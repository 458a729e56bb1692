// Bindings of the acquisition-specs service "com.tuvora.peldor.acq_specs": API clients create,
// delete, list, read and change acquisition specifications. The operations, in definition order:
//
//   "create" ("acq_spec": AcqSpecsCreateSpec)            -> the new spec's id (a string)
//   "delete" ("id")                                      -> void, may answer not_found
//   "list"   ("filter": AcqSpecsFilterSpec, optional)    -> AcqSpecsListResult
//   "get"    ("id")                                      -> AcqSpecsInfo, may answer not_found
//   "update" ("id", then "acq_spec": AcqSpecsUpdateSpec) -> void, may answer not_found
//
// each declaring error, invalid_argument, unauthenticated and unauthorized besides. The skeleton
// (api_skeleton.h) checks kinds, not values: what a spec's fields mean is the service
// implementation's, which fills AcqSpecsProvider.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// The state of a spec. Other texts pass through both ways.
struct AcqSpecsStatusEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.acq_specs.status";
  static constexpr std::string_view kValues[] = {"ENABLED", "DISABLED", "EXPIRED", "INVALID"};
  static bool AcqSpecsStatusEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<AcqSpecsStatusEnum>(text);
  }
};
PELDOR_ENUM(AcqSpecsStatusEnum, "peldor")

// Which counters a spec collects: one counter ("cid_mid"), a counter set ("set_id"), both or
// neither, as the client sent them.
struct AcqSpecsCounterSpec : dwixruntime::bindings::LoggedStructureOf<AcqSpecsCounterSpec> {
  // Qualified: the field bears its type's name.
  std::optional<::peldor::dwixgen::peldor::CidMid> CidMid;
  std::optional<std::string> SetId;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsCounterSpec, "peldor", PELDOR_FIELD(CidMid, ""), PELDOR_FIELD(SetId, ""))

// A new spec. Interval in seconds, expiration in epoch seconds.
struct AcqSpecsCreateSpec : dwixruntime::bindings::LoggedStructureOf<AcqSpecsCreateSpec> {
  AcqSpecsCounterSpec Counters;
  std::vector<RsrcId> Resources;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<int64_t> Interval;
  std::optional<int64_t> Expiration;
  std::optional<std::string> Memo_;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsCreateSpec, "peldor", PELDOR_FIELD(Counters, ""), PELDOR_FIELD(Resources, ""),
              PELDOR_FIELD(Endpoints, ""), PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Expiration, ""),
              PELDOR_FIELD(Memo_, ""))

// A stored spec as reported. The memo is always written, an empty one too.
struct AcqSpecsInfo : dwixruntime::bindings::LoggedStructureOf<AcqSpecsInfo> {
  std::string Id;
  AcqSpecsCounterSpec Counters;
  std::vector<RsrcId> Resources;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<int64_t> Interval;
  std::optional<int64_t> Expiration;
  std::string Memo_;
  AcqSpecsStatusEnum Status;
  std::optional<std::string> StatusReason;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsInfo, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(Counters, ""),
              PELDOR_FIELD(Resources, ""), PELDOR_FIELD(Endpoints, ""), PELDOR_FIELD(Interval, ""),
              PELDOR_FIELD(Expiration, ""), PELDOR_FIELD(Memo_, ""), PELDOR_FIELD(Status, ""),
              PELDOR_FIELD(StatusReason, ""))

// One page of specs; Next is the token of the following page, null on the last.
struct AcqSpecsListResult : dwixruntime::bindings::LoggedStructureOf<AcqSpecsListResult> {
  std::vector<AcqSpecsInfo> AcqSpecs;
  std::optional<std::string> Next;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsListResult, "peldor", PELDOR_FIELD(AcqSpecs, ""), PELDOR_FIELD(Next, ""))

// What to list: the page to read (an earlier Next), endpoints and a state to select by.
struct AcqSpecsFilterSpec : dwixruntime::bindings::LoggedStructureOf<AcqSpecsFilterSpec> {
  std::optional<std::string> Page;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<AcqSpecsStatusEnum> Status;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsFilterSpec, "peldor", PELDOR_FIELD(Page, ""), PELDOR_FIELD(Endpoints, ""),
              PELDOR_FIELD(Status, ""))

// The new content of a spec; the implementation decides what an unset field means.
struct AcqSpecsUpdateSpec : dwixruntime::bindings::LoggedStructureOf<AcqSpecsUpdateSpec> {
  std::optional<AcqSpecsCounterSpec> Counters;
  std::optional<std::vector<RsrcId>> Resources;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<int64_t> Interval;
  std::optional<int64_t> Expiration;
  std::optional<std::string> Memo_;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsUpdateSpec, "peldor", PELDOR_FIELD(Counters, ""), PELDOR_FIELD(Resources, ""),
              PELDOR_FIELD(Endpoints, ""), PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Expiration, ""),
              PELDOR_FIELD(Memo_, ""))

dwixruntime::bindings::BindingTypePtr AcqSpecsCounterSpecBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsCreateSpecBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsInfoBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsListResultBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsFilterSpecBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsUpdateSpecBindingType();

// The service implementation. Errors the operations declare are standard error records made
// errors by dwixlib's ToError; any other error reaches the client as internal_server_error.
class AcqSpecsProvider {
 public:
  virtual ~AcqSpecsProvider() = default;
  virtual base::Result<std::string> Create(const AcqSpecsCreateSpec& acqSpec,
                                           const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Error Delete(const std::string& id,
                             const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<AcqSpecsInfo> Get(const std::string& id,
                                         const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<AcqSpecsListResult> List(
      const std::optional<AcqSpecsFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Error Update(const std::string& id, const AcqSpecsUpdateSpec& acqSpec,
                             const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewAcqSpecsApiInterface(
    std::shared_ptr<AcqSpecsProvider> impl);

}  // namespace peldor::dwixgen::peldor
