// Test helpers: local providers, and a provider served by the JSON-RPC handler on loopback, called
// with invoke requests whose replies are read back as method results.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "base/json/parse.h"
#include "dwixruntime/protocol/server/handler_test_util.h"
#include "dwixruntime/protocol/server/rpc/msg/decoder.h"
#include "dwixruntime/provider/local_provider.h"

namespace peldor::dwixruntime::provider {

// The input of an introspection call: an "operation-input" of these STRING fields, written as
// JSON members (`"service_id":"t.svc"`).
inline std::string OperationInput(std::string_view members = "") {
  return R"({"STRUCTURE":{"operation-input":{)" + std::string(members) + "}}}";
}

// A provider named "LocalProvider", with or without the introspection services.
inline std::shared_ptr<LocalProvider> Provider(bool introspection = true) {
  auto [provider, err] = NewLocalProvider("", introspection);
  EXPECT_FALSE(err) << err.Text();
  return provider;
}

inline std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct ProviderOverLoopback {
  struct Reply {
    std::string errorHeader;  // the "dwix-error" header
    std::string body;
    core::MethodResult result;  // read from a plain reply
  };

  explicit ProviderOverLoopback(std::shared_ptr<core::APIProvider> provider) {
    server = protocol::server::LoopbackHandler::Serve(
        protocol::server::NewJsonRpcHandler(std::move(provider)), url);
    base::http::ClientConfig config;
    config.proxy_from_environment = false;
    client = base::http::NewClient(config);
  }

  // Invokes the operation with `input` (its wire form) and reads the reply.
  Reply Call(std::string_view serviceId, std::string_view operationId,
             std::string_view input = OperationInput()) {
    base::http::ClientRequest request;
    request.method = "POST";
    request.url = url;
    request.body = R"({"id":1,"jsonrpc":"2.0","method":"invoke","params":{"ctx":{},"input":)" +
                   std::string(input) + R"(,"operationId":")" + std::string(operationId) +
                   R"(","serviceId":")" + std::string(serviceId) + R"("}})";
    request.header.Set("Content-Type", "application/json");
    auto [response, err] = client->Do(base::Context::Background(), request);
    EXPECT_FALSE(err) << err.Text();
    Reply reply{response.header.Get("dwix-error"), response.body, {}};
    auto [parsed, parseErr] = base::json::Parse(response.body);
    if (parseErr || parsed.Find("result") == nullptr) return reply;
    auto [result, resultErr] = protocol::server::rpc::msg::JsonRpcDecoder().DeserializeMethodResult(
        *parsed.Find("result"));
    EXPECT_FALSE(resultErr) << resultErr.Text();
    reply.result = std::move(result);
    return reply;
  }

  std::unique_ptr<base::http::Server> server;
  std::unique_ptr<base::http::Client> client;
  std::string url;
};

}  // namespace peldor::dwixruntime::provider
