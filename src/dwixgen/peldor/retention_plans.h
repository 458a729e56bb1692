// Bindings of the retention-plans service "com.tuvora.peldor.retention_plans": how long the
// time-series store keeps its samples. Its one operation, "get_default" (no parameters: its input
// is never read), answers the default RetentionPlansInfo; it declares error, not_found,
// unauthenticated and unauthorized. REST: GET "/stats/retentions/default".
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

// The maximum age of each resolution of samples, in seconds.
struct RetentionPlansMaxAgesInfo
    : dwixruntime::bindings::LoggedStructureOf<RetentionPlansMaxAgesInfo> {
  int64_t Raw = 0;
  int64_t Minute1 = 0;
  int64_t Hour1 = 0;
  int64_t Week1 = 0;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(RetentionPlansMaxAgesInfo, "peldor", PELDOR_FIELD(Raw, ""), PELDOR_FIELD(Minute1, ""),
              PELDOR_FIELD(Hour1, ""), PELDOR_FIELD(Week1, ""))

// A retention plan. The memo travels as "memo_", never "memo".
struct RetentionPlansInfo : dwixruntime::bindings::LoggedStructureOf<RetentionPlansInfo> {
  std::string Id;
  RetentionPlansMaxAgesInfo MaxAges;
  std::optional<std::string> Memo_;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(RetentionPlansInfo, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(MaxAges, ""),
              PELDOR_FIELD(Memo_, ""))

dwixruntime::bindings::BindingTypePtr RetentionPlansMaxAgesInfoBindingType();
dwixruntime::bindings::BindingTypePtr RetentionPlansInfoBindingType();

// The retention-plans implementation. Errors as for every provider (provider_call.h).
class RetentionPlansProvider {
 public:
  virtual ~RetentionPlansProvider() = default;
  virtual base::Result<RetentionPlansInfo> GetDefault(
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewRetentionPlansApiInterface(
    std::shared_ptr<RetentionPlansProvider> impl);

}  // namespace peldor::dwixgen::peldor
