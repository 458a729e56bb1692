// DataStreamClient: the client of the data-stream service "com.tuvora.peldor.data_stream" of
// another instance, over a JSON-RPC connector. Create opens the instance's stream of results and
// answers at once, as soon as the instance has begun its reply or the call has failed, with a
// ResultStream (dwixlib/client/result_stream.h):
//   - the result queue, carrying DataStreamResults in the order the stream holds them; none when
//     the spec does not convert, in which case nothing is sent and the error queue holds one
//     plain error of the conversion messages (each after one blank) and is closed;
//   - the error queue: the standard error record of a failed call (service_unavailable for a
//     refused connection, unauthenticated, ...) or of an error frame, made an error as
//     AcqSpecsClient's errors are; the conversion errors of a frame that does not convert, one
//     by one. An error does not end the stream;
//   - the call's cancellation, which may be called from any thread, any number of times.
// Both queues are unbuffered: one pump task per stream hands each item over only when the
// consumer takes it, and closes the result queue, then the error queue, once the stream is over.
// The consumer reads both queues in one wait until both are closed; after cancelling it may stop
// reading, as the pump then gives up its pending hand-over and closes both queues. The pump
// belongs to the stream: when the last copy of the ResultStream goes, the call is cancelled and
// the pump joined.
//
// The client keeps no state between calls: any number of streams may run through it at once,
// each with its own pump and queues.
#pragma once

#include <memory>
#include <string_view>

#include "dwixlib/client/result_stream.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "peldor_dwix_client_bindings/data_stream_types.h"

namespace peldor::peldor_dwix_client_bindings {

class DataStreamClient {
 public:
  virtual ~DataStreamClient() = default;

  virtual dwixlib::client::ResultStream<DataStreamResult> Create(DataStreamCreateSpec spec) = 0;
  // As AcqSpecsClient::GetErrorBindingType.
  virtual dwixruntime::bindings::BindingTypePtr GetErrorBindingType(
      std::string_view name) const = 0;
};

// Never fails and sends nothing.
std::shared_ptr<DataStreamClient> NewDataStreamClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector);

// The "operation-input" structure of "create", as the serving skeleton reads it.
std::shared_ptr<const dwixruntime::bindings::StructType> dataStreamCreateInputType();

// A NewDataStreamClient whose Create packs the spec into `inputType` instead, so that tests can
// give it a binding the spec does not convert with.
std::shared_ptr<DataStreamClient> NewDataStreamClientPacking(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector,
    std::shared_ptr<const dwixruntime::bindings::StructType> (*inputType)());

}  // namespace peldor::peldor_dwix_client_bindings
