// Test helpers: REST request handlers of example operations behind the router and the HTTP
// engine on loopback, a scripted next provider, a recording tracer and a client.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/http/client/client.h"
#include "base/http/router/router.h"
#include "base/http/server/server.h"
#include "base/json/parse.h"
#include "base/trace/test_reporter.h"
#include "base/trace/tracer.h"
#include "dwixruntime/protocol/rest_metadata_examples_test_util.h"
#include "dwixruntime/protocol/server/rest/request_handler.h"

namespace peldor::dwixruntime::protocol::server::rest {

// The next provider: answers every call with the result set last and records the calls. With
// SetWaitForCaller it first waits until the call's context ends (the client went away).
class ScriptedProvider final : public core::APIProvider {
 public:
  struct Call {
    std::string serviceId;
    std::string operationId;
    data::DataValuePtr input;
    core::ExecutionContextPtr ctx;
  };

  void SetResult(core::MethodResult result) {
    std::lock_guard lock(mu_);
    result_ = std::move(result);
  }
  void SetWaitForCaller(bool wait) {
    std::lock_guard lock(mu_);
    wait_ = wait;
  }
  std::vector<Call> Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }

  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override {
    bool wait = false;
    core::MethodResult result;
    {
      std::lock_guard lock(mu_);
      calls_.push_back({std::string(serviceId), std::string(operationId), input, ctx});
      wait = wait_;
      result = result_;
    }
    if (wait) ctx->Context().Wait();
    return result;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Call> calls_;
  core::MethodResult result_{std::make_shared<data::VoidValue>(), nullptr};
  bool wait_ = false;
};

// A member of the first message of an error reply ({"messages":[{"id":…}],…}); "" without one.
inline std::string FirstMessage(const base::http::ClientResponse& r, const char* member) {
  auto [body, err] = base::json::Parse(r.body);
  const base::json::Value* messages = err ? nullptr : body.Find("messages");
  if (messages == nullptr || !messages->IsArray() || messages->items().empty()) return "";
  const base::json::Value* m = messages->items().front().Find(member);
  return m != nullptr && m->IsString() ? m->text() : "";
}

// The "error_type" of an error reply.
inline std::string ErrorType(const base::http::ClientResponse& r) {
  auto [body, err] = base::json::Parse(r.body);
  const base::json::Value* t = err ? nullptr : body.Find("error_type");
  return t != nullptr && t->IsString() ? t->text() : "";
}

// Handlers for operations on a router, served on loopback, with a recording tracer.
class RestLoopback {
 public:
  RestLoopback() {
    reporter_ = std::make_shared<base::trace::RecordingReporter>();
    base::trace::TracerOptions options;
    options.service_name = "test";
    options.sampler = base::trace::NewConstSampler(true);
    options.reporter = reporter_;
    tracer_ = base::trace::Tracer::New(options);
    base::http::ClientConfig config;
    config.proxy_from_environment = false;
    client_ = base::http::NewClient(config);
  }

  // Serves `operation` through a new handler over `provider`; call before Start.
  std::shared_ptr<RequestHandler> Add(const OperationMetadata& operation,
                                      std::shared_ptr<core::APIProvider> provider) {
    auto handler = NewRequestHandler(std::move(provider), operation);
    handler->SetTracer(opentracing::NewWithTracer(tracer_));
    const OperationRestMetadata& rest = operation.RestMetadata();
    router_.Handle(rest.HttpMethod(), rest.UrlTemplate(), AsHTTPHandler(handler));
    return handler;
  }

  void Start() {
    base::http::ServerConfig config;
    config.handler = router_.AsHandler();
    server_ = base::http::NewServer(std::move(config));
    base::http::ListenerConfig listener;
    listener.host = "127.0.0.1";
    auto [bound, err] = server_->Listen(listener);
    EXPECT_FALSE(err) << err.Text();
    base_ = "http://" + bound.address;
  }

  base::Result<base::http::ClientResponse> Try(const base::Context& ctx, std::string method,
                                               std::string target, std::string body = "",
                                               std::string contentType = "") {
    base::http::ClientRequest request;
    request.method = std::move(method);
    request.url = base_ + target;
    request.body = std::move(body);
    if (!contentType.empty()) request.header.Set("Content-Type", contentType);
    return client_->Do(ctx, request);
  }

  base::http::ClientResponse Send(std::string method, std::string target, std::string body = "",
                                  std::string contentType = "") {
    auto [response, err] = Try(base::Context::Background(), std::move(method), std::move(target),
                               std::move(body), std::move(contentType));
    EXPECT_FALSE(err) << err.Text();
    return response;
  }

  std::vector<base::trace::SpanData> Spans() const { return reporter_->Spans(); }

 private:
  std::shared_ptr<base::trace::RecordingReporter> reporter_;
  std::shared_ptr<base::trace::Tracer> tracer_;
  base::http::Router router_;
  std::unique_ptr<base::http::Server> server_;
  std::string base_;
  std::unique_ptr<base::http::Client> client_;
};

}  // namespace peldor::dwixruntime::protocol::server::rest
