/*
 * Describes the retention-plans service to the runtime: the record bindings of its two structures
 * and the skeleton that leads its single operation to a provider. Each structure's GetType_
 * returns the binding built here, and the info binding refers to that of the ages.
 */
#include "dwixgen/peldor/retention_plans.h"

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr RetentionPlansMaxAgesInfo::GetType_() const {
  return RetentionPlansMaxAgesInfoBindingType();
}
BindingTypePtr RetentionPlansInfo::GetType_() const { return RetentionPlansInfoBindingType(); }

BindingTypePtr RetentionPlansMaxAgesInfoBindingType() {
  return NewRecordType<RetentionPlansMaxAgesInfo>("com.tuvora.peldor.retention_plans.max_ages_info",
                                                  {{"raw", "Raw", Integer()},
                                                   {"minute1", "Minute1", Integer()},
                                                   {"hour1", "Hour1", Integer()},
                                                   {"week1", "Week1", Integer()}});
}

BindingTypePtr RetentionPlansInfoBindingType() {
  // The second name of each entry must match a member given to PELDOR_RECORD. Ref receives the
  // function itself, not its result, so the nested binding is not built at this point.
  return NewRecordType<RetentionPlansInfo>(
      "com.tuvora.peldor.retention_plans.info",
      {{"id", "Id", Id("com.tuvora.peldor.model.RetentionPlan")},
       {"max_ages", "MaxAges", Ref(RetentionPlansMaxAgesInfoBindingType)},
       {"memo_", "Memo_", Optional(String())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewRetentionPlansApiInterface(
    std::shared_ptr<RetentionPlansProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // The provider is bound by member pointer. Only the four errors listed may reach a client as
  // they are; another, such as invalid_argument, is answered as internal_server_error.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.retention_plans",
       .skeletonName = "RetentionPlansApiInterface",
       .operations = {
           {.name = "get_default",
            .parameters = {},
            .output = Ref(RetentionPlansInfoBindingType),
            .errors = {kError, kNotFound, kUnauthenticated, kUnauthorized},
            .call = Calls<&RetentionPlansProvider::GetDefault>(impl),
            .rest = {.httpMethod = "GET", .urlTemplate = "/stats/retentions/default"}},
       }});
}

}  // namespace peldor::dwixgen::peldor
