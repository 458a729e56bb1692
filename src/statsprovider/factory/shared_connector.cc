/*
 * Builds JSON-RPC connectors over an HTTP client that the caller supplies, handing the shared
 * pointer on instead of creating a client for each connector.
 */
#include "statsprovider/factory/shared_connector.h"

namespace peldor::statsprovider::factory {

std::shared_ptr<dwixruntime::protocol::client::JsonRpcConnector> ConnectorOver(
    const std::string& url, const std::shared_ptr<base::http::Client>& httpClient) {
  namespace client = dwixruntime::protocol::client;
  return std::make_shared<client::JsonRpcConnector>(
      client::NewConnector(url, {client::WithHttpClient(httpClient)}));
}

}  // namespace peldor::statsprovider::factory
