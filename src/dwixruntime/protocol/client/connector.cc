/*
 * Makes and wires the client end of a connection: NewConnector builds the object, runs the options
 * on it in order and then freezes the decorators into one chain. A call starts with
 * NewExecutionContext, which takes a snapshot of the shared contexts under the lock, and then goes
 * through GetApiProvider, whose chain ends in Invoke and the protocol. The chain must be built
 * after the options, because they are what adds decorators.
 */
#include "dwixruntime/protocol/client/connector.h"

#include <utility>

#include "base/errors/panic.h"
#include "base/uuid/uuid.h"

namespace peldor::dwixruntime::protocol::client {

// The protocol receives a connector that is still under construction. address_ is declared before
// protocol_ and is therefore set by then; the decorators and contexts are not.
connector::connector(std::string address)
    : address_(std::move(address)), protocol_(NewJsonRpcHttpProtocol(*this)) {}

// shared_from_this needs a connector already owned by a shared_ptr and throws std::bad_weak_ptr
// otherwise. In a const method it yields a pointer to const, so the cast is needed to hand out an
// APIProvider.
std::shared_ptr<core::APIProvider> connector::GetApiProvider() const {
  std::shared_ptr<const connector> self = shared_from_this();
  auto owner = std::const_pointer_cast<connector>(self);
  if (provider_ == nullptr) return owner;
  // The chain belongs to the connector: the returned pointer keeps the connector.
  return std::shared_ptr<core::APIProvider>(owner, provider_.get());
}

core::ExecutionContextPtr connector::NewExecutionContext() {
  std::shared_ptr<core::ApplicationContext> appContext;
  std::shared_ptr<core::SecurityContext> securityContext;
  {
    // Calls that start together agree on one context: the first one makes it.
    std::lock_guard lock(contextsMu_);
    // A null set through SetApplicationContext lands here too: the next call makes a fresh
    // context.
    if (appContext_ == nullptr) appContext_ = core::NewApplicationContext();
    appContext = appContext_;
    securityContext = securityContext_;
  }
  // Copied outside the lock, which guards the pointers only. The "opId" goes into the copy, so
  // calls never overwrite each other's.
  std::shared_ptr<core::ApplicationContext> copy = appContext->Copy();
  copy->SetProperty("opId", base::uuid::NewRandom());
  return std::make_shared<core::ExecutionContext>(std::move(copy), std::move(securityContext),
                                                  core::NewRuntimeData({}, {}),
                                                  base::Context::Background());
}

core::MethodResult connector::Invoke(std::string_view serviceId, std::string_view operationId,
                                     const data::DataValuePtr& input,
                                     const core::ExecutionContextPtr& ctx) {
  return protocol_->Invoke(serviceId, operationId, input, ctx);
}

// With decorators A then B, A receives the connector and B receives A, so a call passes B, A, the
// connector and then the protocol.
void connector::chainDecorators() {
  if (decorators_.empty()) return;
  // The innermost link does not own the connector, which owns the chain.
  std::shared_ptr<core::APIProvider> provider(std::shared_ptr<void>(),
                                              static_cast<core::APIProvider*>(this));
  for (const auto& decorate : decorators_) provider = decorate(std::move(provider));
  provider_ = std::move(provider);
}

std::shared_ptr<connector> NewConnector(std::string address,
                                        const std::vector<ConnectorOption>& options) {
  auto conn = std::make_shared<connector>(std::move(address));
  for (const auto& option : options) option(*conn);
  conn->chainDecorators();
  return conn;
}

ConnectorOption WithHttpClient(std::shared_ptr<base::http::Client> client) {
  return [client = std::move(client)](connector& conn) {
    // A cast across to a second interface of the same object. It gives null for a null protocol as
    // well.
    auto* transport = dynamic_cast<HttpClientTransport*>(conn.Protocol().get());
    if (transport == nullptr) {
      throw base::Panic("underlying protocol does not implement HttpClientTransport interface");
    }
    transport->SetHttpClient(client);
  };
}

JsonRpcConnector::JsonRpcConnector(std::shared_ptr<connector> conn)
    : connector_(std::move(conn)),
      protocol_(std::dynamic_pointer_cast<JsonRpcHttpProtocol>(connector_->Protocol())) {
  // Reached when an option has replaced the default protocol with one of another type.
  if (protocol_ == nullptr) throw base::Panic("the connector's protocol is not JSON-RPC over HTTP");
}

std::shared_ptr<JsonRpcConnector> NewJsonRpcConnector(std::string serverUrl,
                                                      const base::http::Client& httpClient,
                                                      std::vector<ConnectorOption> options) {
  options.push_back(WithHttpClient(base::http::NewClient(httpClient.Config())));
  return std::make_shared<JsonRpcConnector>(NewConnector(std::move(serverUrl), options));
}

}  // namespace peldor::dwixruntime::protocol::client
