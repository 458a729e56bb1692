// Test helpers for streamed calls: an invoke posted to a JSON-RPC handler on loopback whose
// chunked reply is read frame by frame as it arrives.
//
//   StreamedCall call(served->url, "com.tuvora.peldor.data_stream", "create", input);
//   EXPECT_EQ(Kind(*call.Next()), "output");
//   EXPECT_EQ(call.Rest(), std::vector<std::string>{"terminal"});
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/client/client.h"
#include "base/json/parse.h"
#include "base/sync/context.h"

namespace peldor::dwixgen::peldor {

// What a frame of a streamed reply carries: "output", the name of its error value, or
// "terminal" for the frame that ends the stream.
inline std::string Kind(std::string_view frame) {
  auto [parsed, err] = base::json::Parse(frame);
  const base::json::Value* result = err ? nullptr : parsed.Find("result");
  if (result == nullptr) {
    ADD_FAILURE() << "no result in the frame " << frame;
    return "";
  }
  if (result->Find("output") != nullptr) return "output";
  const base::json::Value* error = result->Find("error");
  const base::json::Value* value = error != nullptr ? error->Find("ERROR") : nullptr;
  if (value != nullptr) {
    for (const auto& member : value->members()) return std::string(member.first);
  }
  return "terminal";
}

// One streamed invoke, read as it arrives; every wait fails the test after a generous deadline
// instead of hanging it. The reply's header arrives with its first frame, so the call is made on
// a task of its own and the first look at the reply waits for it.
class StreamedCall {
 public:
  // `ctx` is the call's "ctx" member.
  StreamedCall(const std::string& url, std::string_view serviceId, std::string_view operationId,
               std::string_view input, std::string_view ctx = "{}") {
    base::http::ClientConfig config;
    config.proxy_from_environment = false;
    client_ = base::http::NewClient(config);
    std::tie(ctx_, cancel_) =
        base::WithTimeout(base::Context::Background(), std::chrono::seconds(120));
    base::http::ClientRequest request;
    request.method = "POST";
    request.url = url;
    request.body = R"({"id":1,"jsonrpc":"2.0","method":"invoke","params":{"ctx":)" +
                   std::string(ctx) + R"(,"input":)" + std::string(input) + R"(,"operationId":")" +
                   std::string(operationId) + R"(","serviceId":")" + std::string(serviceId) +
                   R"("}})";
    request.header.Set("Content-Type", "application/json");
    pending_ = std::async(std::launch::async, [this, request = std::move(request)]() mutable {
      return client_->Stream(ctx_, std::move(request));
    });
  }
  ~StreamedCall() {
    cancel_();
    if (pending_.valid()) pending_.wait();
  }
  StreamedCall(const StreamedCall&) = delete;
  StreamedCall& operator=(const StreamedCall&) = delete;

  std::string ContentType() { return Response().header.Get("Content-Type"); }

  // The body of the next frame; none once the reply has ended.
  std::optional<std::string> Next() {
    for (;;) {
      if (std::optional<std::string> frame = TakeFrame()) return frame;
      base::RecvResult<std::string> piece = Response().body.Recv(ctx_);
      if (piece.status == base::RecvStatus::kCanceled) {
        ADD_FAILURE() << "the stream went on past the deadline";
        return std::nullopt;
      }
      if (!piece.ok()) {
        if (!received_.empty()) ADD_FAILURE() << "a partial frame at the end: " << received_;
        return std::nullopt;
      }
      received_ += *piece.item;
    }
  }

  // The kinds of the remaining frames (Kind), until the reply ends.
  std::vector<std::string> Rest() {
    std::vector<std::string> kinds;
    while (std::optional<std::string> frame = Next()) kinds.push_back(Kind(*frame));
    return kinds;
  }

  // Goes away in the middle of the reply: the transfer ends and its connection closes.
  void Close() { cancel_(); }

 private:
  base::http::StreamedResponse& Response() {
    if (pending_.valid()) {
      auto [response, err] = pending_.get();
      EXPECT_FALSE(err) << err.Text();
      response_ = std::move(response);
    }
    return response_;
  }

  std::optional<std::string> TakeFrame() {
    const size_t eol = received_.find("\r\n");
    if (eol == std::string::npos) return std::nullopt;
    const size_t length = std::stoul(received_.substr(0, eol), nullptr, 16);
    if (received_.size() < eol + 2 + length + 2) return std::nullopt;
    std::string frame = received_.substr(eol + 2, length);
    received_.erase(0, eol + 2 + length + 2);
    return frame;
  }

  std::unique_ptr<base::http::Client> client_;
  base::Context ctx_;
  base::CancelFunc cancel_;
  std::future<base::Result<base::http::StreamedResponse>> pending_;
  base::http::StreamedResponse response_;
  std::string received_;
};

}  // namespace peldor::dwixgen::peldor
