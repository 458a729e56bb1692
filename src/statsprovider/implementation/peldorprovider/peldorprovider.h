// The stats provider of the program's own instance on the management appliance (a "PELDOR"
// provider), which an agent reads as one data stream. Only GetStream works: it opens the peer's
// stream "com.tuvora.peldor.data_stream" over the provider's JSON-RPC connector. The query
// operations answer the plain error "Error: Not Supported" at once, without a request, and
// IsAvailable answers false with it.
//
// GetStream reads only the spec's ClientId and Buffer; the query and the spec's Interval,
// Timeout and FromTimestamp are ignored. Every call first fetches a token from the
// AuthProvider with the caller's context and installs it in the connector as one dwix security
// context ("schemeId", "samlToken"); a failed fetch is logged ("Error getting security
// context") and answered as the systemic error "com.tuvora.dwix.std.errors.Unauthenticated"
// with the fetch's text, and nothing is sent. The token is never logged.
//
// The stream: GetStream answers as soon as the peer has begun its reply or the call has failed.
// The handler's queues are the data-stream client's (see DataStreamClient); a refused call or an
// error the peer streams arrives on ErrChan while GetStream itself succeeds. The stream belongs
// to the caller and is not tied to the caller's context: it ends when the peer ends it, when the
// connection fails, or on CancelFunc; both queues close then.
//
// Threads: a provider holds no lock and serves any number of GetStream calls at once, each with
// a stream of its own. The security context is replaced as one value, so a call carries a whole
// token: its own, or one another call installed just before (both valid for the same role).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/errors/error.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "dwixruntime/protocol/client/connector.h"
#include "statsprovider/auth.h"
#include "statsprovider/interface.h"

namespace peldor::statsprovider::implementation::peldorprovider {

// The peer's data-stream client over one connector, made by the program's composition root from
// the generated data-stream bindings, which this package does not know.
//
// Create opens one stream under `clientId`, asking the peer to hold up to `buffer` results for it
// (none: the peer's default), through an execution context of the connector made when it is
// called. It answers a handler with DataChan, ErrChan and CancelFunc set and RawConn empty. The
// program's client fills DataChan with a
// std::shared_ptr<base::Chan<peldor_dwix_client_bindings::DataStreamResult>> and ErrChan with a
// std::shared_ptr<base::Chan<base::Error>>, both unbuffered and closed by the client's own task
// when the stream ends; readers take them back with DataChan.Get<...>(). When the request cannot
// be built nothing is sent, DataChan stays empty and ErrChan holds that one error, closed.
// Safe from any thread.
class DataStreamClient {
 public:
  virtual ~DataStreamClient() = default;
  virtual StreamHandler Create(std::string clientId, std::optional<std::int64_t> buffer) = 0;
};

// Makes the data-stream client of a provider over its connector; never null.
using DataStreamClientMaker = std::function<std::shared_ptr<DataStreamClient>(
    std::shared_ptr<dwixruntime::protocol::client::Connector>)>;

// Fails with the plain error "invalid arguments" without a connector, an AuthProvider or a
// maker; otherwise makes the provider's data-stream client over `connector`.
base::Result<std::shared_ptr<Interface>> NewPeldorProvider(
    std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> connector,
    std::shared_ptr<AuthProvider> authProvider, const DataStreamClientMaker& makeStreamClient,
    bool isNetworkLayerPooled);

}  // namespace peldor::statsprovider::implementation::peldorprovider
