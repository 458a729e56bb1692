// HttpTransport: sends the client's HTTP requests. Request processors may change or refuse a
// request before it goes, response acceptors see each response once its header has arrived;
// the execution context's own come first. The body of a response follows on its channel, so a
// reply of any kind is read as it arrives.
//
// Configured before use (the connector hands over the HTTP client while it is made) and then
// only read: one transport serves concurrent calls.
#pragma once

#include <memory>
#include <vector>

#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwixruntime::protocol::client {

// The HTTP side of a protocol, which the connector configures.
class HttpClientTransport {
 public:
  virtual ~HttpClientTransport() = default;
  virtual void SetHttpClient(std::shared_ptr<base::http::Client> client) = 0;
  virtual void WithRequestProcessors(std::vector<core::RequestProcessor> processors) = 0;
  virtual void WithResponseAcceptors(std::vector<core::ResponseAcceptor> acceptors) = 0;
  virtual const std::vector<core::RequestProcessor>& RequestProcessors() const = 0;
  virtual const std::vector<core::ResponseAcceptor>& ResponseAcceptors() const = 0;
};

class HttpTransport final : public HttpClientTransport {
 public:
  // A client with default settings until SetHttpClient.
  HttpTransport();

  void SetHttpClient(std::shared_ptr<base::http::Client> client) override {
    httpClient_ = std::move(client);
  }
  void WithRequestProcessors(std::vector<core::RequestProcessor> processors) override {
    requestProcessors_ = std::move(processors);
  }
  void WithResponseAcceptors(std::vector<core::ResponseAcceptor> acceptors) override {
    responseAcceptors_ = std::move(acceptors);
  }
  const std::vector<core::RequestProcessor>& RequestProcessors() const override {
    return requestProcessors_;
  }
  const std::vector<core::ResponseAcceptor>& ResponseAcceptors() const override {
    return responseAcceptors_;
  }
  const std::shared_ptr<base::http::Client>& HttpClient() const { return httpClient_; }

  // Sends `request` bound to the execution context's context (its end aborts the exchange and
  // the reading of the body). The status is not examined. `execCtx` must not be null.
  base::Result<base::http::StreamedResponse> Execute(const core::ExecutionContextPtr& execCtx,
                                                     base::http::ClientRequest request) const;

 private:
  std::shared_ptr<base::http::Client> httpClient_;
  std::vector<core::RequestProcessor> requestProcessors_;
  std::vector<core::ResponseAcceptor> responseAcceptors_;
};

}  // namespace peldor::dwixruntime::protocol::client
