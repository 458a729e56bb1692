// Bindings of the cache service "com.tuvora.peldor.cache": a client keeps a copy of the service's
// internal acquisition specifications and brings it up to date. Its one operation, "get"
// ("spec": CacheQuerySpec), answers a CacheSyncResult for a time window, one page at a time;
// it declares error, invalid_argument, unauthenticated and unauthorized. The skeleton
// (api_skeleton.h) checks kinds, not values: epochs are not compared, statuses not tested.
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

// The state of a specification. Other texts pass through both ways.
struct CacheStatusEnum : base::reflect::TextEnum {
  using TextEnum::TextEnum;
  static constexpr std::string_view kId = "com.tuvora.peldor.cache.status";
  static constexpr std::string_view kValues[] = {"ENABLED", "DISABLED", "EXPIRED", "INVALID"};
  static bool CacheStatusEnum_(std::string_view text) {
    return dwixruntime::bindings::IsEnumValue<CacheStatusEnum>(text);
  }
};
PELDOR_ENUM(CacheStatusEnum, "peldor")

// The request: a window in epoch seconds and the page token (the Next of the previous answer;
// null for the first page).
struct CacheQuerySpec : dwixruntime::bindings::LoggedStructureOf<CacheQuerySpec> {
  int64_t StartEpoch = 0;
  int64_t EndEpoch = 0;
  std::optional<std::string> Page;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CacheQuerySpec, "peldor", PELDOR_FIELD(StartEpoch, ""), PELDOR_FIELD(EndEpoch, ""),
              PELDOR_FIELD(Page, ""))

// Which counters a specification collects: one counter, a counter set, both or neither.
struct CacheCounterSpec : dwixruntime::bindings::LoggedStructureOf<CacheCounterSpec> {
  // Qualified: the field bears its type's name.
  std::optional<::peldor::dwixgen::peldor::CidMid> CidMid;
  std::optional<std::string> SetId;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CacheCounterSpec, "peldor", PELDOR_FIELD(CidMid, ""), PELDOR_FIELD(SetId, ""))

// One specification as the cache sees it. Unlike AcqSpecsInfo, the memo is optional and stands
// after the status.
struct CacheAcqSpec : dwixruntime::bindings::LoggedStructureOf<CacheAcqSpec> {
  std::string Id;
  CacheCounterSpec Counters;
  std::vector<RsrcId> Resources;
  std::optional<std::vector<std::string>> Endpoints;
  std::optional<int64_t> Interval;
  std::optional<int64_t> Expiration;
  CacheStatusEnum Status;
  std::optional<std::string> StatusReason;
  std::optional<std::string> Memo_;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CacheAcqSpec, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(Counters, ""),
              PELDOR_FIELD(Resources, ""), PELDOR_FIELD(Endpoints, ""), PELDOR_FIELD(Interval, ""),
              PELDOR_FIELD(Expiration, ""), PELDOR_FIELD(Status, ""),
              PELDOR_FIELD(StatusReason, ""), PELDOR_FIELD(Memo_, ""))

// The answer: specifications created and updated in the window, ids of those deleted, and the
// token of the following page (null when there is none).
struct CacheSyncResult : dwixruntime::bindings::LoggedStructureOf<CacheSyncResult> {
  std::vector<CacheAcqSpec> CreatedAcqSpecs;
  std::vector<CacheAcqSpec> UpdatedAcqSpecs;
  std::vector<std::string> DeletedAcqSpecs;
  std::optional<std::string> Next;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CacheSyncResult, "peldor", PELDOR_FIELD(CreatedAcqSpecs, ""),
              PELDOR_FIELD(UpdatedAcqSpecs, ""), PELDOR_FIELD(DeletedAcqSpecs, ""),
              PELDOR_FIELD(Next, ""))

dwixruntime::bindings::BindingTypePtr CacheQuerySpecBindingType();
dwixruntime::bindings::BindingTypePtr CacheSyncResultBindingType();
dwixruntime::bindings::BindingTypePtr CacheAcqSpecBindingType();
dwixruntime::bindings::BindingTypePtr CacheCounterSpecBindingType();

// The cache-synchronisation implementation. Errors as for every provider (provider_call.h).
class CacheProvider {
 public:
  virtual ~CacheProvider() = default;
  virtual base::Result<CacheSyncResult> Get(const CacheQuerySpec& spec,
                                            const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewCacheApiInterface(
    std::shared_ptr<CacheProvider> impl);

}  // namespace peldor::dwixgen::peldor
