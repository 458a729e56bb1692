// StreamClient: the client of a stats provider's stream service "com.tuvora.stats.provider.stream"
// over a dwix connector. A stream belongs to a query and is addressed by the query's id: create
// it (interval, time-out, buffer size), read, change or remove it, and attach to it to receive
// the query's Results as the provider pushes them. Errors are as in queries_client.h.
//
// Attach answers at once with a ResultStream (dwixlib/client/result_stream.h): unbuffered
// results and error queues fed by one converting task, and the call's cancellation. The consumer
// reads both queues until both are closed; after cancelling it may stop reading.
//
// Nothing is cached. A client has no mutable state after construction: any number of threads may
// call it at once. It keeps its connector.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "dwixlib/client/result_stream.h"
#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "dwixruntime/protocol/operation_rest_metadata.h"
#include "statsprovider/client_bindings/stats/provider/provider_package_types.h"
#include "statsprovider/client_bindings/stats/provider/stream_types.h"

namespace peldor::statsprovider::client_bindings::stats::provider {

class StreamClient {
 public:
  virtual ~StreamClient() = default;

  virtual base::Error Create(const std::string& query, const StreamCreateSpec& spec) = 0;
  virtual base::Result<StreamInfo> Get(const std::string& query) = 0;
  virtual base::Error Update(const std::string& query, const StreamUpdateSpec& spec) = 0;
  virtual dwixlib::client::ResultStream<Result> Attach(const std::string& query,
                                                       const StreamAttachSpec& spec) = 0;
  virtual base::Error Delete(const std::string& query) = 0;
  // As QueriesClient::GetErrorBindingType.
  virtual dwixruntime::bindings::BindingTypePtr GetErrorBindingType(
      std::string_view name) const = 0;
};

std::shared_ptr<StreamClient> NewStreamClient(
    std::shared_ptr<dwixruntime::protocol::client::Connector> connector);

// The "operation-input" structure of each operation.
std::shared_ptr<const dwixruntime::bindings::StructType> streamCreateInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> streamGetInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> streamUpdateInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> streamAttachInputType();
std::shared_ptr<const dwixruntime::bindings::StructType> streamDeleteInputType();

// The REST mapping of each operation.
dwixruntime::protocol::OperationRestMetadata streamCreateRestMetadata();
dwixruntime::protocol::OperationRestMetadata streamGetRestMetadata();
dwixruntime::protocol::OperationRestMetadata streamUpdateRestMetadata();
dwixruntime::protocol::OperationRestMetadata streamAttachRestMetadata();
dwixruntime::protocol::OperationRestMetadata streamDeleteRestMetadata();

}  // namespace peldor::statsprovider::client_bindings::stats::provider
