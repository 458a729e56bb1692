// The client connector: what the client stubs of one remote dwix server hold. It carries the
// server's address, the security and application contexts every call sends, the JSON-RPC
// protocol that carries calls out and the decorators wrapped around it.
//
//   auto conn = NewJsonRpcConnector("https://appliance:443/api", *httpClient, {});
//   conn->SetSecurityContext(session);
//   core::ExecutionContextPtr ctx = conn->NewExecutionContext();
//   core::MethodResult r = conn->GetApiProvider()->Invoke(service, operation, input, ctx);
//
// Options run only while a connector is made. Afterwards the address, the protocol and the
// decorator chain never change; the two contexts are shared references swapped under a lock, so
// each call sees the whole context that was current when its execution context was made. All
// members are safe to call from several threads at once.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/client/client.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "dwixruntime/protocol/client/json_rpc_http_protocol.h"

namespace peldor::dwixruntime::protocol::client {

class connector;

// Changes a connector while it is being made.
using ConnectorOption = std::function<void(connector&)>;

class connector final : public Connector,
                        public core::APIProvider,
                        public std::enable_shared_from_this<connector> {
 public:
  // Use NewConnector.
  explicit connector(std::string address);
  connector(const connector&) = delete;
  connector& operator=(const connector&) = delete;

  std::string Address() const override { return address_; }
  std::shared_ptr<core::ApplicationContext> ApplicationContext() const override {
    std::lock_guard lock(contextsMu_);
    return appContext_;
  }
  // The connector itself, wrapped by each decorator in turn. The connector lives as long as the
  // provider returned.
  std::shared_ptr<core::APIProvider> GetApiProvider() const override;
  // A copy of the application context (made empty the first time) with a new "opId", the
  // security context itself, empty runtime data and the background context.
  core::ExecutionContextPtr NewExecutionContext() override;
  std::shared_ptr<core::SecurityContext> SecurityContext() const override {
    std::lock_guard lock(contextsMu_);
    return securityContext_;
  }
  const bindings::TypeConverter& TypeConverter() const override { return typeConverter_; }

  // The protocol's Invoke.
  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override;

  // For calls whose execution contexts are made afterwards.
  void SetSecurityContext(std::shared_ptr<core::SecurityContext> securityContext) {
    std::lock_guard lock(contextsMu_);
    securityContext_ = std::move(securityContext);
  }
  void SetApplicationContext(std::shared_ptr<core::ApplicationContext> appContext) {
    std::lock_guard lock(contextsMu_);
    appContext_ = std::move(appContext);
  }

  // For options.
  const std::shared_ptr<core::APIProvider>& Protocol() const { return protocol_; }
  void SetProtocol(std::shared_ptr<core::APIProvider> protocol) { protocol_ = std::move(protocol); }
  void AddDecorator(core::APIProviderDecorator decorator) {
    decorators_.push_back(std::move(decorator));
  }

 private:
  friend std::shared_ptr<connector> NewConnector(std::string address,
                                                 const std::vector<ConnectorOption>& options);
  void chainDecorators();

  const std::string address_;
  bindings::TypeConverter typeConverter_;
  std::shared_ptr<core::APIProvider> protocol_;
  std::vector<core::APIProviderDecorator> decorators_;
  // The outermost decorator; none without decorators.
  std::shared_ptr<core::APIProvider> provider_;
  // Held only to copy or replace the two pointers. (libstdc++ 12's atomic shared_ptr releases its
  // internal lock after a read with relaxed order, which the thread sanitizer reports as a race.)
  mutable std::mutex contextsMu_;
  std::shared_ptr<core::SecurityContext> securityContext_;
  std::shared_ptr<core::ApplicationContext> appContext_;
};

// A connector with a new JSON-RPC protocol of its own; then the options in order; then the
// decorator chain.
std::shared_ptr<connector> NewConnector(std::string address,
                                        const std::vector<ConnectorOption>& options = {});

// Hands `client` to the connector's protocol. A protocol without HTTP-client operations is a
// programming error: base::Panic.
ConnectorOption WithHttpClient(std::shared_ptr<base::http::Client> client);

// A connector paired with its JSON-RPC protocol: the protocol's operations (Invoke without the
// decorators among them) and the connector's context setters.
class JsonRpcConnector final : public Connector, public core::APIProvider {
 public:
  explicit JsonRpcConnector(std::shared_ptr<connector> conn);

  std::string Address() const override { return connector_->Address(); }
  std::shared_ptr<core::ApplicationContext> ApplicationContext() const override {
    return connector_->ApplicationContext();
  }
  std::shared_ptr<core::APIProvider> GetApiProvider() const override {
    return connector_->GetApiProvider();
  }
  core::ExecutionContextPtr NewExecutionContext() override {
    return connector_->NewExecutionContext();
  }
  std::shared_ptr<core::SecurityContext> SecurityContext() const override {
    return connector_->SecurityContext();
  }
  const bindings::TypeConverter& TypeConverter() const override {
    return connector_->TypeConverter();
  }

  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override {
    return protocol_->Invoke(serviceId, operationId, input, ctx);
  }

  void SetSecurityContext(std::shared_ptr<core::SecurityContext> securityContext) {
    connector_->SetSecurityContext(std::move(securityContext));
  }
  void SetApplicationContext(std::shared_ptr<core::ApplicationContext> appContext) {
    connector_->SetApplicationContext(std::move(appContext));
  }

  JsonRpcHttpProtocol& Protocol() const { return *protocol_; }
  const std::shared_ptr<connector>& GetConnector() const { return connector_; }

 private:
  // The protocol lives inside the connector; it is released first.
  std::shared_ptr<connector> connector_;
  std::shared_ptr<JsonRpcHttpProtocol> protocol_;
};

// A connector for `serverUrl` whose protocol sends through a new HTTP client with `httpClient`'s
// settings; the options run first, so the client given here wins over one an option sets.
std::shared_ptr<JsonRpcConnector> NewJsonRpcConnector(std::string serverUrl,
                                                      const base::http::Client& httpClient,
                                                      std::vector<ConnectorOption> options = {});

}  // namespace peldor::dwixruntime::protocol::client
