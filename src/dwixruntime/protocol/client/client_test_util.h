// Test helpers: a connector to the fake dwix server on loopback, the first message of a result's
// error, and the draining of a result stream.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/http/client/client.h"
#include "dwixruntime/data/list_value.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/data/struct_value.h"
#include "dwixruntime/protocol/client/connector.h"
#include "testing/dwix/fake_dwix_server.h"

namespace peldor::dwixruntime::protocol::client {

using testing::dwix::FakeDwixServer;

// Loopback only: no proxy from the environment.
inline base::http::ClientConfig LoopbackConfig() {
  base::http::ClientConfig config;
  config.proxy_from_environment = false;
  return config;
}

inline std::shared_ptr<JsonRpcConnector> ConnectorTo(
    const std::string& url, const base::http::ClientConfig& config = LoopbackConfig()) {
  return NewJsonRpcConnector(url, *base::http::NewClient(config));
}

inline std::shared_ptr<data::StructValue> Input(data::FieldMap fields = {}) {
  return std::make_shared<data::StructValue>("probe.input", std::move(fields));
}

// A security-context property holding a text.
inline base::reflect::Any TextProperty(std::string text) {
  base::reflect::Any a;
  a.Set(base::reflect::TypeOf<std::string>(), std::make_shared<std::string>(std::move(text)));
  return a;
}

// Marks the call as one that asks for a streamed reply, as stubs of stream operations do.
inline void MarkStreaming(core::ExecutionContext& ctx) {
  base::reflect::Any flag;
  flag.Set(base::reflect::TypeOf<bool>(), std::make_shared<bool>(true));
  ctx.SetConnectionMetadata(core::StreamingResponseKey, flag);
}

// Calls `operation` of "svc" through the connector's provider with a new execution context.
inline core::MethodResult Call(JsonRpcConnector& conn, bool streaming = false,
                               data::DataValuePtr input = Input(),
                               std::string_view operation = "op") {
  core::ExecutionContextPtr ctx = conn.NewExecutionContext();
  if (streaming) MarkStreaming(*ctx);
  return conn.GetApiProvider()->Invoke("svc", operation, input, ctx);
}

// The error of a result and its first message.
struct ErrorSummary {
  std::string name;  // the standard error's id
  std::string messageId;
  std::string text;
  std::vector<std::string> args;
};

inline ErrorSummary Summarize(const core::MethodResult& result) {
  ErrorSummary out;
  if (result.Error() == nullptr) return out;
  out.name = result.Error()->Name();
  auto [messages, err] = result.Error()->List("messages");
  if (err || messages->IsEmpty()) return out;
  auto first = data::ValueAs<data::StructValue>(messages->Get(0));
  if (first == nullptr) return out;
  out.messageId = first->String("id").value;
  out.text = first->String("default_message").value;
  if (auto args = first->List("args").value) {
    for (const auto& a : args->List()) {
      if (auto s = data::ValueAs<data::StringValue>(a)) out.args.push_back(s->Value());
    }
  }
  return out;
}

// Every result of a result stream, read until it is closed.
inline std::vector<core::MethodResult> Drain(const core::MethodResult& stream) {
  std::vector<core::MethodResult> out;
  EXPECT_TRUE(stream.IsResponseStream());
  if (!stream.IsResponseStream()) return out;
  for (;;) {
    auto next = stream.ResponseStream()->Recv(base::Context::Background());
    if (!next.ok()) return out;
    out.push_back(std::move(*next.item));
  }
}

inline int64_t IntegerOutput(const core::MethodResult& result) {
  auto v = data::ValueAs<data::IntegerValue>(result.Output());
  EXPECT_NE(v, nullptr);
  return v ? v->Value() : -1;
}

}  // namespace peldor::dwixruntime::protocol::client
