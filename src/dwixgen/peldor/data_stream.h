// Bindings of the data-stream service "com.tuvora.peldor.data_stream": a client subscribes to the
// samples that streamed providers deliver, for as long as its request lasts. Its one operation
// answers with a stream of results instead of one output:
//
//   "create" ("spec": DataStreamCreateSpec) -> a stream of DataStreamResult; invalid_argument,
//            unable_to_allocate_resource, unauthenticated, unauthorized, error
//            REST: POST "/stats/data-stream", the whole body is "spec"
//
// The provider answers with two queues (ResultQueues, provider_call.h) and owns them: it puts the
// stream's results on the first and, when the stream cannot be served or fails, an error on the
// second, and closes both when the stream ends. The skeleton (api_skeleton.h) pumps them into the
// call's result stream: every result in order, then at most one error (the last one queued),
// then the end. A spec that does not convert is answered with invalid_argument and no stream,
// without calling the provider.
//
// The results are the stream manager's records (streammgr/datastream/records.h), used here
// unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/reflect/type_of.h"
#include "dwixgen/peldor/provider_call.h"
#include "dwixruntime/bindings/binding_type.h"
#include "dwixruntime/bindings/record_binding.h"
#include "dwixruntime/bindings/structure.h"
#include "dwixruntime/core/execution_context.h"
#include "dwixruntime/core/provider.h"
#include "streammgr/datastream/records.h"

namespace peldor::dwixgen::peldor {

using streammgr::datastream::DataStreamProviderIdentifier;
using streammgr::datastream::DataStreamProviderIdentifierBindingType;
using streammgr::datastream::DataStreamResult;
using streammgr::datastream::DataStreamResultBindingType;

// What a client opens its stream with: its id ("client_id"; a later stream with the same id
// replaces this one) and the capacity of its result queue ("buffer"; null: the provider's
// default).
struct DataStreamCreateSpec : dwixruntime::bindings::LoggedStructureOf<DataStreamCreateSpec> {
  std::string ClientId;
  std::optional<int64_t> Buffer;

  dwixruntime::bindings::BindingTypePtr GetType_() const override;
};
PELDOR_RECORD(DataStreamCreateSpec, "peldor", PELDOR_FIELD(ClientId, ""), PELDOR_FIELD(Buffer, ""))

dwixruntime::bindings::BindingTypePtr DataStreamCreateSpecBindingType();

// The data-stream implementation.
class DataStreamProvider {
 public:
  virtual ~DataStreamProvider() = default;
  virtual ResultQueues<DataStreamResult> Create(
      const DataStreamCreateSpec& spec, const dwixruntime::core::ExecutionContextPtr& ctx) = 0;
};

std::shared_ptr<dwixruntime::core::ApiInterface> NewDataStreamApiInterface(
    std::shared_ptr<DataStreamProvider> impl);

}  // namespace peldor::dwixgen::peldor
