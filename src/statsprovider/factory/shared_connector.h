// The JSON-RPC connectors of the factories whose providers speak dwix JSON-RPC (NAXT, the peer
// instance).
#pragma once

#include <memory>
#include <string>

#include "base/http/client/client.h"
#include "dwixruntime/protocol/client/connector.h"

namespace peldor::statsprovider::factory {

// A connector to `url` that sends through `httpClient` itself, so that every provider of a
// factory shares the client's connection pool.
std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> ConnectorOver(
    const std::string& url, const std::shared_ptr<base::http::Client>& httpClient);

}  // namespace peldor::statsprovider::factory
