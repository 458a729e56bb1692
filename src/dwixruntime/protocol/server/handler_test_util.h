// Test helpers: a JSON-RPC handler over a fake provider served by the HTTP engine on loopback,
// a client to call it, and the splitting of a streamed body into its frame bodies.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/http/client/client.h"
#include "base/http/server/server.h"
#include "base/trace/test_reporter.h"
#include "base/trace/tracer.h"
#include "dwixruntime/protocol/server/handler.h"
#include "testing/dwix/fake_provider.h"

namespace peldor::dwixruntime::protocol::server {

// Runs a handler behind an HTTP server on loopback, so a test can send bytes through the client
// and then look at the provider and the recorded spans. The constructor wires the parts in order:
// reporter into tracer, provider and tracer into handler, handler into server, whose bound address
// fills url for Post. The handler is shared with the server, so a test can still reach it while it
// serves.
struct LoopbackHandler {
  LoopbackHandler() {
    reporter = std::make_shared<base::trace::RecordingReporter>();
    base::trace::TracerOptions options;
    options.service_name = "test";
    options.sampler = base::trace::NewConstSampler(true);
    options.reporter = reporter;
    tracer = base::trace::Tracer::New(options);
    handler = NewJsonRpcHandler(provider);
    // Set before Serve, which starts listening, so that the first request is already traced.
    handler->SetTracer(opentracing::NewWithTracer(tracer));
    server = Serve(handler, url);
    base::http::ClientConfig config;
    // Proxy settings in the environment could otherwise divert the loopback requests.
    config.proxy_from_environment = false;
    client = base::http::NewClient(config);
  }

  // Serves `handler` on a loopback port; `url` receives its address.
  static std::unique_ptr<base::http::Server> Serve(std::shared_ptr<JsonRpcHandler> handler,
                                                   std::string& url) {
    base::http::ServerConfig serverConfig;
    serverConfig.handler = AsHTTPHandler(std::move(handler));
    auto server = base::http::NewServer(std::move(serverConfig));
    base::http::ListenerConfig listener;
    listener.host = "127.0.0.1";
    auto [bound, err] = server->Listen(listener);
    EXPECT_FALSE(err) << err.Text();
    url = "http://" + bound.address + "/";
    return server;
  }

  base::http::ClientResponse Post(std::string body,
                                  std::vector<std::pair<std::string, std::string>> headers = {},
                                  std::string method = "POST") {
    base::http::ClientRequest request;
    request.method = std::move(method);
    request.url = url;
    request.body = std::move(body);
    request.header.Set("Content-Type", "application/json");
    for (const auto& [name, value] : headers) request.header.Add(name, value);
    auto [response, err] = client->Do(base::Context::Background(), request);
    // An error here is a non-fatal failure, so the test goes on with whatever response Do gave
    // back.
    EXPECT_FALSE(err) << err.Text();
    return response;
  }

  // Made before the constructor body runs, because that body passes it to the handler.
  std::shared_ptr<testing::dwix::FakeProvider> provider =
      std::make_shared<testing::dwix::FakeProvider>();
  std::shared_ptr<base::trace::RecordingReporter> reporter;
  std::shared_ptr<base::trace::Tracer> tracer;
  std::shared_ptr<JsonRpcHandler> handler;
  std::unique_ptr<base::http::Server> server;
  std::unique_ptr<base::http::Client> client;
  std::string url;
};

// The frame bodies of a streamed body; a malformed frame fails the test.
inline std::vector<std::string> FrameBodies(std::string_view body) {
  std::vector<std::string> frames;
  while (!body.empty()) {
    const size_t eol = body.find("\r\n");
    if (eol == std::string_view::npos) {
      ADD_FAILURE() << "no length line in " << body;
      break;
    }
    const size_t length = std::stoul(std::string(body.substr(0, eol)), nullptr, 16);
    frames.emplace_back(body.substr(eol + 2, length));
    if (body.substr(eol + 2 + length, 2) != "\r\n") ADD_FAILURE() << "no CR LF after a frame";
    // For "5\r\nhello\r\n", eol is 1, the frame body starts at 3, its closing pair at 8, and 10
    // characters are dropped. The min lets a last frame without its closing pair empty the view
    // and end the loop, after the failure above.
    body.remove_prefix(std::min(body.size(), eol + 2 + length + 2));
  }
  return frames;
}

// An invoke request of "svc" with the given operation, input and ctx.
inline std::string Invoke(std::string_view operation,
                          std::string_view input = R"({"STRUCTURE":{"s":{}}})",
                          std::string_view ctx = R"({"appCtx":{}})", std::string_view id = "1") {
  // The arguments are pasted in unescaped: id, ctx and input must be JSON text, so a string id
  // brings its own quotes, while operation goes between quotes given here.
  return R"({"id":)" + std::string(id) + R"(,"jsonrpc":"2.0","method":"invoke","params":{"ctx":)" +
         std::string(ctx) + R"(,"input":)" + std::string(input) + R"(,"operationId":")" +
         std::string(operation) + R"(","serviceId":"svc"}})";
}

}  // namespace peldor::dwixruntime::protocol::server
