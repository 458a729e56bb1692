// JsonRpcHttpProtocol: the client side of dwix JSON-RPC 2.0 over HTTP, an API provider that
// turns each call into one POST to its connector's server and the reply (a plain reply, or a
// framed stream of replies) into the call's result. Every failure on the way, local or remote,
// comes back as a result holding a standard error; Invoke never fails otherwise.
//
// The protocol belongs to one connector, which must outlive it. It is configured before it
// serves (the HTTP client, processors, acceptors, the streaming Accept value, the chunk
// deserializer, the reply cap) and then serves concurrent calls; a call changes only its own
// execution context (its "opId"). A streamed reply is fed by a task of the protocol, which the
// protocol's destruction ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dwixruntime/core/provider.h"
#include "dwixruntime/data/serializers/cleanjson/decoder.h"
#include "dwixruntime/protocol/client/client_connector.h"
#include "dwixruntime/protocol/client/http_transport.h"
#include "dwixruntime/protocol/client/response_handlers.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"

namespace peldor::dwixruntime::protocol::client {

class JsonRpcHttpProtocol final : public core::APIProvider, public HttpClientTransport {
 public:
  // Use NewJsonRpcHttpProtocol.
  explicit JsonRpcHttpProtocol(Connector& connector);

  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override;

  void SetStreamingProtocol(std::string acceptHeader) {
    streamingAcceptHeader_ = std::move(acceptHeader);
  }
  // Gives both chunked handlers `deserializer`.
  void SetClientChunkDeserializer(const std::shared_ptr<ClientChunkDeserializer>& deserializer);
  // The bytes a plain reply body may have (64 MiB unless set); 0 or less for no cap.
  void SetMaxResponseBytes(int64_t maxBytes) { regularHandler_->SetMaxResponseBytes(maxBytes); }

  void SetHttpClient(std::shared_ptr<base::http::Client> client) override {
    transport_.SetHttpClient(std::move(client));
  }
  void WithRequestProcessors(std::vector<core::RequestProcessor> processors) override {
    transport_.WithRequestProcessors(std::move(processors));
  }
  void WithResponseAcceptors(std::vector<core::ResponseAcceptor> acceptors) override {
    transport_.WithResponseAcceptors(std::move(acceptors));
  }
  const std::vector<core::RequestProcessor>& RequestProcessors() const override {
    return transport_.RequestProcessors();
  }
  const std::vector<core::ResponseAcceptor>& ResponseAcceptors() const override {
    return transport_.ResponseAcceptors();
  }
  const std::shared_ptr<base::http::Client>& HttpClient() const { return transport_.HttpClient(); }

  // The connector's answers.
  std::string Address() const { return connector_.Address(); }
  std::shared_ptr<core::ApplicationContext> ApplicationContext() const {
    return connector_.ApplicationContext();
  }
  std::shared_ptr<core::SecurityContext> SecurityContext() const {
    return connector_.SecurityContext();
  }
  std::shared_ptr<core::APIProvider> GetApiProvider() const { return connector_.GetApiProvider(); }
  core::ExecutionContextPtr NewExecutionContext() const;
  const bindings::TypeConverter& TypeConverter() const { return connector_.TypeConverter(); }

 private:
  core::MethodResult invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input, const core::ExecutionContextPtr& ctx,
                            bool streaming);
  core::MethodResult handleResponse(const base::Context& ctx,
                                    base::http::StreamedResponse& response);

  Connector& connector_;
  HttpTransport transport_;
  server::rpc::msg::JsonRpcDecoder jsonRpcDecoder_;
  data::serializers::cleanjson::JsonToDataValueDecoder cleanJsonDecoder_;
  // Declared after the decoders they read with, so they go first.
  std::shared_ptr<RegularResponseHandler> regularHandler_;
  std::vector<std::shared_ptr<ClientResponseHandler>> responseHandlers_;
  std::string streamingAcceptHeader_;
};

std::shared_ptr<JsonRpcHttpProtocol> NewJsonRpcHttpProtocol(Connector& connector);

// Whether `ctx` asks for a streamed reply (its connection metadata "StreamingResponse" is true).
bool IsStreamingCall(const core::ExecutionContext& ctx);

// The response error an HTTP exchange's failure gives, by the kind the client reports.
base::Error TransportFailure(const base::Error& err);

}  // namespace peldor::dwixruntime::protocol::client
