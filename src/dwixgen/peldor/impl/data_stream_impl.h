// The data-stream service "com.tuvora.peldor.data_stream": a client that calls "create" receives,
// for as long as its request lasts, every sample that streamed providers deliver to the stream
// manager. The service checks the client's spec (dwix/util/data_stream_spec.h), makes the two
// queues the stream travels on and registers them with the stream manager, which fills the
// result queue and closes both when the stream ends: the request's context ends, another stream
// of the same caller takes the same client id, or the manager shuts down.
//
// Streams are kept apart per caller: each is registered under the caller's user id, so only the
// caller's own later stream with the same client id replaces it. A call without an identity
// (possible only where the API metadata opens the operation) registers under the user "user".
//
// Every refusal travels as the one error on the error queue, both queues closed: a bad spec, a
// missing stream manager (outside the appliance environment) or one that refuses the client
// ("com.tuvora.peldor.datastream_create_failed"). The implementation keeps no state: any number
// of calls may run at once.
#pragma once

#include <memory>
#include <string_view>

#include "dwixgen/peldor/data_stream.h"
#include "streammgr/streammgr.h"

namespace peldor::dwixgen::peldor::impl {

// The user name of a caller without an identity.
inline constexpr std::string_view kAnonymousStreamUser = "user";

class DataStreamImpl final : public DataStreamProvider {
 public:
  // `streamMgr` may be null; it is only used by Create.
  explicit DataStreamImpl(std::shared_ptr<streammgr::StreamManager> streamMgr);

  ResultQueues<DataStreamResult> Create(const DataStreamCreateSpec& spec,
                                        const dwixruntime::core::ExecutionContextPtr& ctx) override;

 private:
  const std::shared_ptr<streammgr::StreamManager> streamMgr_;
};

}  // namespace peldor::dwixgen::peldor::impl
