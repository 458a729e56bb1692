// ExecutionContext: the context of one dwix call: the caller's security context, the application
// context, the runtime data of the HTTP client (request and response hooks) and a cancellation
// context that also carries connection metadata. Built per call (from the request on the server
// side, from the connector's settings on the client side); the tasks a streamed reply starts
// only read it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/reflect/interface.h"
#include "base/sync/context.h"
#include "dwixruntime/core/application_context.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/l10n/message_factory.h"

namespace peldor::dwixruntime::core {

// Runs on an outgoing request before it is sent; an error aborts the request.
using RequestProcessor = std::function<base::Error(base::http::ClientRequest&)>;
// Runs on a response once it has arrived.
using ResponseAcceptor = std::function<void(const base::http::ClientResponse&)>;

class RuntimeData {
 public:
  RuntimeData(std::vector<RequestProcessor> requestProcessors,
              std::vector<ResponseAcceptor> responseAcceptors)
      : requestProcessors_(std::move(requestProcessors)),
        responseAcceptors_(std::move(responseAcceptors)) {}
  const std::vector<RequestProcessor>& GetRequestProcessors() const { return requestProcessors_; }
  const std::vector<ResponseAcceptor>& GetResponseAcceptors() const { return responseAcceptors_; }

 private:
  std::vector<RequestProcessor> requestProcessors_;
  std::vector<ResponseAcceptor> responseAcceptors_;
};

inline std::shared_ptr<RuntimeData> NewRuntimeData(
    std::vector<RequestProcessor> requestProcessors,
    std::vector<ResponseAcceptor> responseAcceptors) {
  return std::make_shared<RuntimeData>(std::move(requestProcessors), std::move(responseAcceptors));
}

// The hooks of runtime data that may be absent: none for absent data.
const std::vector<RequestProcessor>& GetRequestProcessors(const std::shared_ptr<RuntimeData>& data);
const std::vector<ResponseAcceptor>& GetResponseAcceptors(const std::shared_ptr<RuntimeData>& data);

// The key of a connection-metadata value in the cancellation context.
using ConnectionMetadataKey = std::string;
// The operation's REST metadata, set by generated client stubs.
inline const ConnectionMetadataKey RESTMetadataKey = "RESTMetadata";
// A boolean: true asks the JSON-RPC client to accept a streamed reply.
inline const ConnectionMetadataKey StreamingResponseKey = "StreamingResponse";

class ExecutionContext;
using ExecutionContextPtr = std::shared_ptr<ExecutionContext>;

class ExecutionContext {
 public:
  ExecutionContext(std::shared_ptr<core::ApplicationContext> applicationContext,
                   std::shared_ptr<core::SecurityContext> securityContext,
                   std::shared_ptr<core::RuntimeData> runtimeData, base::Context ctx)
      : securityContext_(std::move(securityContext)),
        applicationContext_(std::move(applicationContext)),
        runtimeData_(std::move(runtimeData)),
        ctx_(std::move(ctx)) {}

  const std::shared_ptr<core::SecurityContext>& SecurityContext() const { return securityContext_; }
  const std::shared_ptr<core::ApplicationContext>& ApplicationContext() const {
    return applicationContext_;
  }
  const std::shared_ptr<core::RuntimeData>& RuntimeData() const { return runtimeData_; }
  const base::Context& Context() const { return ctx_; }

  void SetSecurityContext(std::shared_ptr<core::SecurityContext> secContext) {
    securityContext_ = std::move(secContext);
  }
  // Replaces the cancellation context of this execution context.
  void WithContext(base::Context ctx) { ctx_ = std::move(ctx); }
  // Replaces the cancellation context by a child holding `metadata` under `key`; a later value
  // of a key hides an earlier one.
  void SetConnectionMetadata(const ConnectionMetadataKey& key, base::reflect::Any metadata);
  // The value under `key` in the cancellation context or one of its parents; else the error
  // "cannot fetch metadata, it has not been set".
  base::Result<base::reflect::Any> ConnectionMetadata(const ConnectionMetadataKey& key) const;

  // A new execution context sharing this one's security, application and cancellation contexts,
  // with new runtime data: the same request processors, and this context's response acceptors
  // followed by `acceptor`. This context is not changed.
  ExecutionContextPtr WithResponseAcceptor(ResponseAcceptor acceptor) const;

 private:
  std::shared_ptr<core::SecurityContext> securityContext_;
  std::shared_ptr<core::ApplicationContext> applicationContext_;
  std::shared_ptr<core::RuntimeData> runtimeData_;
  base::Context ctx_;
};

// A context with the given application context (a new empty one when absent), the security
// context, new empty runtime data and the background cancellation context.
ExecutionContextPtr NewExecutionContext(std::shared_ptr<ApplicationContext> applicationContext,
                                        std::shared_ptr<SecurityContext> securityContext);

// The runtime data of a context that may be absent: none for an absent context.
std::shared_ptr<RuntimeData> RuntimeDataOf(const ExecutionContextPtr& ctx);

// The formatter for a call's messages: the language, format language and zone of the caller's
// application context ("accept-language", "format-locale", "timezone"), asked of `m`. An absent
// context, one without an application context, and every failure of the factory give the
// factory's default formatter: this never fails.
l10n::MessageFormatterPtr GetMessageFormatter(const ExecutionContextPtr& ctx,
                                              const l10n::LocalizableMessageFactory& m);

}  // namespace peldor::dwixruntime::core
