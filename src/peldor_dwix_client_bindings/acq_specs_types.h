// This package's copies of the records of the acquisition-specs service
// "com.tuvora.peldor.acq_specs", as its client sends and reads them: what create and update take,
// what get and list answer, the filter of list and the state of a spec. Wire ids, fields and
// their order are the server's; the form and threading are those of package_types.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "peldor_dwix_client_bindings/package_types.h"

namespace peldor::peldor_dwix_client_bindings {

// The state of a spec. Other texts pass through both ways.
struct AcqSpecsStatusEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.acq_specs.status";
  static constexpr std::string_view kValues[] = {"ENABLED", "DISABLED", "EXPIRED", "INVALID"};
  static bool AcqSpecsStatusEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<AcqSpecsStatusEnum>(text);
  }
};
PELDOR_ENUM(AcqSpecsStatusEnum, "peldor_dwix_client_bindings")

// Which counters a spec collects: one counter, a counter set, both or neither.
struct AcqSpecsCounterSpec : dwixruntime::bindings::LoggedStructureOf<AcqSpecsCounterSpec> {
  // Qualified: the field bears its type's name.
  std::optional<::peldor::peldor_dwix_client_bindings::CidMid> CidMid;
  std::optional<std::string> SetId;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsCounterSpec, "peldor_dwix_client_bindings", PELDOR_FIELD(CidMid, ""),
              PELDOR_FIELD(SetId, ""))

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
PELDOR_RECORD(AcqSpecsCreateSpec, "peldor_dwix_client_bindings", PELDOR_FIELD(Counters, ""),
              PELDOR_FIELD(Resources, ""), PELDOR_FIELD(Endpoints, ""), PELDOR_FIELD(Interval, ""),
              PELDOR_FIELD(Expiration, ""), PELDOR_FIELD(Memo_, ""))

// A stored spec as the serving instance reports it.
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
PELDOR_RECORD(AcqSpecsInfo, "peldor_dwix_client_bindings", PELDOR_FIELD(Id, ""),
              PELDOR_FIELD(Counters, ""), PELDOR_FIELD(Resources, ""), PELDOR_FIELD(Endpoints, ""),
              PELDOR_FIELD(Interval, ""), PELDOR_FIELD(Expiration, ""), PELDOR_FIELD(Memo_, ""),
              PELDOR_FIELD(Status, ""), PELDOR_FIELD(StatusReason, ""))

// One page of specs; Next is the token of the following page, null on the last.
struct AcqSpecsListResult : dwixruntime::bindings::LoggedStructureOf<AcqSpecsListResult> {
  std::vector<AcqSpecsInfo> AcqSpecs;
  std::optional<std::string> Next;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsListResult, "peldor_dwix_client_bindings", PELDOR_FIELD(AcqSpecs, ""),
              PELDOR_FIELD(Next, ""))

// What to list: the page to read (an earlier Next), endpoints and a state to select by.
struct AcqSpecsFilterSpec : dwixruntime::bindings::LoggedStructureOf<AcqSpecsFilterSpec> {
  std::optional<std::string> Page;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<AcqSpecsStatusEnum> Status;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsFilterSpec, "peldor_dwix_client_bindings", PELDOR_FIELD(Page, ""),
              PELDOR_FIELD(Endpoints, ""), PELDOR_FIELD(Status, ""))

// The new content of a spec; the serving instance decides what an unset field means.
struct AcqSpecsUpdateSpec : dwixruntime::bindings::LoggedStructureOf<AcqSpecsUpdateSpec> {
  std::optional<AcqSpecsCounterSpec> Counters;
  std::optional<std::vector<RsrcId>> Resources;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<int64_t> Interval;
  std::optional<int64_t> Expiration;
  std::optional<std::string> Memo_;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(AcqSpecsUpdateSpec, "peldor_dwix_client_bindings", PELDOR_FIELD(Counters, ""),
              PELDOR_FIELD(Resources, ""), PELDOR_FIELD(Endpoints, ""), PELDOR_FIELD(Interval, ""),
              PELDOR_FIELD(Expiration, ""), PELDOR_FIELD(Memo_, ""))

dwixruntime::bindings::BindingTypePtr AcqSpecsCounterSpecBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsCreateSpecBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsInfoBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsListResultBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsFilterSpecBindingType();
dwixruntime::bindings::BindingTypePtr AcqSpecsUpdateSpecBindingType();

}  // namespace peldor::peldor_dwix_client_bindings
