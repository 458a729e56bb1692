/*
 * Binds the create spec and the one streaming operation of the data-stream service to the generic
 * skeleton, which converts the spec, calls DataStreamProvider::Create and forwards what its queues
 * deliver.
 */
#include "dwixgen/peldor/data_stream.h"

#include <utility>

#include "dwixgen/peldor/api_skeleton.h"
#include "dwixlib/dwix/std/errors/errors.h"

namespace peldor::dwixgen::peldor {

using dwixruntime::bindings::BindingTypePtr;
using dwixruntime::bindings::NewRecordType;
using namespace dwixruntime::bindings::make;

BindingTypePtr DataStreamCreateSpec::GetType_() const { return DataStreamCreateSpecBindingType(); }

// `client_id` is required, so a spec without it is refused before the provider runs; a missing
// `buffer` arrives as an unset optional.
BindingTypePtr DataStreamCreateSpecBindingType() {
  return NewRecordType<DataStreamCreateSpec>(
      "com.tuvora.peldor.data_stream.create_spec",
      {{"client_id", "ClientId", String()}, {"buffer", "Buffer", Optional(Integer())}});
}

std::shared_ptr<dwixruntime::core::ApiInterface> NewDataStreamApiInterface(
    std::shared_ptr<DataStreamProvider> impl) {
  using namespace dwixlib::dwix::std_::errors;
  // `call` stays empty because `stream` answers this operation. `output` is therefore the type of
  // one result in the stream, not of the whole answer.
  return NewApiSkeleton(
      {.id = "com.tuvora.peldor.data_stream",
       .skeletonName = "DataStreamApiInterface",
       .operations = {
           {.name = "create",
            .parameters = {{"spec", "Spec", Ref(DataStreamCreateSpecBindingType)}},
            .output = Ref(DataStreamResultBindingType),
            .errors = {kInvalidArgument, kUnableToAllocateResource, kUnauthenticated, kUnauthorized,
                       kError},
            .call = {},
            .rest = {.httpMethod = "POST",
                     .urlTemplate = "/stats/data-stream",
                     .bodyParam = "spec"},
            .stream = Streams<&DataStreamProvider::Create>(std::move(impl))},
       }});
}

}  // namespace peldor::dwixgen::peldor
