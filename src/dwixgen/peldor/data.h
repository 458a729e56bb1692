// Bindings of the data service "com.tuvora.peldor.data": a client reads stored samples one page
// at a time. Its one operation:
//
//   "query_data_points" ("filter": DataFilterSpec, optional) -> DataDataPointsResult; error,
//          invalid_argument, unauthenticated, unauthorized
//          REST: GET "/stats/data/dp", every filter field a query parameter of its own name but
//          "resources", which travels as "rsrcs"
//
// The skeleton (api_skeleton.h) checks kinds, not values: an unset filter reaches the provider
// as none.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"

namespace peldor::dwixgen::peldor {

// Which samples to read; every field is optional.
struct DataFilterSpec : dwixruntime::bindings::LoggedStructureOf<DataFilterSpec> {
  // Earliest time stamp, epoch seconds; unset: 0.
  std::optional<int64_t> Start;
  // Time stamp bound, epoch seconds; unset or 0: none.
  std::optional<int64_t> End;
  // One counter.
  std::optional<std::string> Cid;
  // The counters of one metric.
  std::optional<std::string> Metric;
  // Resource types to include.
  std::optional<std::vector<std::string>> Types;
  // Resources, each "type.<T>[.<scheme>]=<id>".
  std::optional<std::vector<std::string>> Resources;
  // "true" for ordered results; "false" or unset for none.
  std::optional<std::string> Order;
  // The token the previous page returned as its "next".
  std::optional<std::string> Page;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataFilterSpec, "peldor", PELDOR_FIELD(Start, ""), PELDOR_FIELD(End, ""),
              PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Metric, ""), PELDOR_FIELD(Types, ""),
              PELDOR_FIELD(Resources, ""), PELDOR_FIELD(Order, ""), PELDOR_FIELD(Page, ""))

// One stored sample: its counter, its counter-metadata and resource-address ids (in decimal),
// its time in epoch seconds and its value.
struct DataDataPoint : dwixruntime::bindings::LoggedStructureOf<DataDataPoint> {
  std::string Cid;
  std::string Mid;
  std::string Rid;
  int64_t Ts = 0;
  double Val = 0;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;

  friend bool operator==(const DataDataPoint& a, const DataDataPoint& b) {
    return a.Cid == b.Cid && a.Mid == b.Mid && a.Rid == b.Rid && a.Ts == b.Ts && a.Val == b.Val;
  }
};
PELDOR_RECORD(DataDataPoint, "peldor", PELDOR_FIELD(Cid, ""), PELDOR_FIELD(Mid, ""),
              PELDOR_FIELD(Rid, ""), PELDOR_FIELD(Ts, ""), PELDOR_FIELD(Val, ""))

// One page: its points (an empty list for an empty page) and the token of the next page, unset
// on the last one.
struct DataDataPointsResult : dwixruntime::bindings::LoggedStructureOf<DataDataPointsResult> {
  std::vector<DataDataPoint> DataPoints;
  std::optional<std::string> Next;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataDataPointsResult, "peldor", PELDOR_FIELD(DataPoints, ""), PELDOR_FIELD(Next, ""))

dwixruntime::bindings::BindingTypePtr DataFilterSpecBindingType();
dwixruntime::bindings::BindingTypePtr DataDataPointBindingType();
dwixruntime::bindings::BindingTypePtr DataDataPointsResultBindingType();

// The data implementation. Errors as for every provider (provider_call.h).
class DataProvider {
 public:
  virtual ~DataProvider() = default;
  virtual base::Result<DataDataPointsResult> QueryDataPoints(
      const std::optional<DataFilterSpec>& filter,
      const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewDataApiInterface(
    std::shared_ptr<DataProvider> impl);

}  // namespace peldor::dwixgen::peldor
