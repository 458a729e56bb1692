// Bindings of the counter-sets service "com.tuvora.peldor.counter_sets": a client reads the
// counter sets the service keeps; no operation creates, changes or deletes one. The operations,
// in definition order:
//
//   "list" (no parameters: its input is never read) -> [CounterSetsInfo]; error,
//          unauthenticated, unauthorized
//   "get"  ("counter_set", an identifier)           -> CounterSetsInfo; error, invalid_argument,
//          not_found, unauthenticated, unauthorized
//
// The skeleton (api_skeleton.h) checks kinds, not values: an id that is no number, or names no
// set, reaches the provider unchanged, and refusing it is the provider's task.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// One counter set: its id, its counters (each a counter with an optional metadata edition; the
// list is always written, an empty one too) and an optional label and description.
struct CounterSetsInfo : dwixruntime::bindings::LoggedStructureOf<CounterSetsInfo> {
  std::string Id;
  std::vector<CidMid> Counters;
  // Qualified: the field bears its type's name.
  std::optional<::peldor::dwixgen::peldor::UserInfo> UserInfo;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(CounterSetsInfo, "peldor", PELDOR_FIELD(Id, ""), PELDOR_FIELD(Counters, ""),
              PELDOR_FIELD(UserInfo, ""))

dwixruntime::bindings::BindingTypePtr CounterSetsInfoBindingType();

// The counter-sets implementation. Errors as for every provider (provider_call.h).
class CounterSetsProvider {
 public:
  virtual ~CounterSetsProvider() = default;
  virtual base::Result<CounterSetsInfo> Get(const std::string& counterSet,
                                            const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
  virtual base::Result<std::vector<CounterSetsInfo>> List(
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewCounterSetsApiInterface(
    std::shared_ptr<CounterSetsProvider> impl);

}  // namespace peldor::dwixgen::peldor
