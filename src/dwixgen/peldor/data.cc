/*
 * Describes the data service's three records and its one operation to the binding runtime, so that
 * the generic skeleton can turn wire values into the C++ structs and back around a DataProvider
 * call. Each record's GetType_ hands out the descriptor that its own function builds. The
 * descriptors nest: the operation refers to the filter and the page, and the page refers to its
 * points, each through Ref.
 */
#include "dwixgen/peldor/data.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixgen/peldor/package_types.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr DataFilterSpec::GetType_() const { return DataFilterSpecBindingType(); }
BindingTypePtr DataDataPoint::GetType_() const { return DataDataPointBindingType(); }
BindingTypePtr DataDataPointsResult::GetType_() const { return DataDataPointsResultBindingType(); }

namespace {

BindingTypePtr CounterId() { return Id("com.tuvora.peldor.model.Counter"); }
BindingTypePtr CounterMetadataId() { return Id("com.tuvora.peldor.model.CounterMetadata"); }

}  // namespace

// An entry is the wire name, the C++ member and the binding type. A renamed struct member has to
// be renamed here too, while the wire name must stay as clients send it. With all eight Optional,
// a filter struct without a single field still converts.
BindingTypePtr DataFilterSpecBindingType() {
  return NewRecordType<DataFilterSpec>(
      "com.tuvora.peldor.data.filter_spec",
      {{"start", "Start", Optional(Integer())},
       {"end", "End", Optional(Integer())},
       {"cid", "Cid", Optional(CounterId())},
       {"metric", "Metric", Optional(MetricIdBindingType())},
       {"types", "Types", Optional(List<std::string>(RsrcTypeIdBindingType()))},
       {"resources", "Resources", Optional(List<std::string>(String()))},
       {"order", "Order", Optional(String())},
       {"page", "Page", Optional(String())}});
}

BindingTypePtr DataDataPointBindingType() {
  return NewRecordType<DataDataPoint>("com.tuvora.peldor.data.data_point",
                                      {{"cid", "Cid", CounterId()},
                                       {"mid", "Mid", CounterMetadataId()},
                                       {"rid", "Rid", String()},
                                       {"ts", "Ts", Integer()},
                                       {"val", "Val", Double()}});
}

// Only `next` is Optional: a list has no unset state, so a page without points is sent with an
// empty `data_points`, not without it.
BindingTypePtr DataDataPointsResultBindingType() {
  return NewRecordType<DataDataPointsResult>(
      "com.tuvora.peldor.data.data_points_result",
      {{"data_points", "DataPoints", List<DataDataPoint>(Ref(DataDataPointBindingType))},
       {"next", "Next", Optional(String())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewDataApiInterface(
    std::shared_ptr<DataProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // An error of a kind not listed in `errors` reaches the client as internal_server_error, so a
  // provider that starts to return a new kind needs it added here. The query keys are paths:
  // `filter.start` is field `start` of parameter `filter`.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.data",
       .skeletonName = "DataApiInterface",
       .operations = {
           {.name = "query_data_points",
            .parameters = {{"filter", "Filter", Optional(Ref(DataFilterSpecBindingType))}},
            .output = Ref(DataDataPointsResultBindingType),
            .errors = {kError, kInvalidArgument, kUnauthenticated, kUnauthorized},
            .call = Calls<&DataProvider::QueryDataPoints>(impl),
            .rest = {.httpMethod = "GET",
                     .urlTemplate = "/stats/data/dp",
                     .queryParams = {{"filter.start", "start"},
                                     {"filter.end", "end"},
                                     {"filter.cid", "cid"},
                                     {"filter.metric", "metric"},
                                     {"filter.types", "types"},
                                     {"filter.resources", "rsrcs"},
                                     {"filter.order", "order"},
                                     {"filter.page", "page"}}}},
       }});
}

}  // namespace peldor::dwixgen::peldor
