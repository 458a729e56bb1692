/*
 * Serves HTTP or HTTPS on loopback and plays back a reply the test has prepared, piece by piece. A
 * request is recorded and its reply copied under the mutex; the writing then goes on without it.
 * Two channels link a stalled stream to the test: one brings the release in, the other carries
 * word out that the request's context ended during the stall. The static helpers build the bodies,
 * frames and replies that a test passes to SetReply.
 */
#include "testing/dwix/fake_dwix_server.h"

#include <gtest/gtest.h>

#include <tuple>

#include "dwixruntime/protocol/server/rpc/msg/frames.h"

namespace peldor::testing::dwix {

namespace msg = dwixruntime::protocol::server::rpc::msg;

FakeDwixServer::FakeDwixServer(std::optional<base::http::TlsSettings> tls) {
  base::http::ServerConfig config;
  config.handler = [this](const base::Context& ctx, const base::http::Request& request,
                          base::http::ResponseWriter& w) { Serve(ctx, request, w); };
  server_ = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = "127.0.0.1";
  const bool secure = tls.has_value();
  listener.tls = std::move(tls);
  auto [bound, err] = server_->Listen(listener);
  // Marks the test as failed but does not end it: construction goes on and url_ is still filled
  // in.
  if (err) ADD_FAILURE() << "the fake dwix server cannot listen: " << err.Text();
  url_ = std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(bound.port) +
         "/api";
}

FakeDwixServer::~FakeDwixServer() {
  // Stalled streams end with their connections.
  std::ignore = server_->Shutdown(base::Duration::zero());
}

void FakeDwixServer::SetReply(Reply reply) {
  std::lock_guard lock(mu_);
  reply_ = std::move(reply);
}

std::vector<FakeDwixServer::Request> FakeDwixServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// Takes one notice from the channel, so a single departed client satisfies a single call; a second
// call waits for another, up to its limit.
bool FakeDwixServer::WaitClientGone(base::Duration limit) const {
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), limit);
  bool gone = clientGone_.Recv(ctx).ok();
  cancel();
  return gone;
}

// Nothing is escaped: `result` must already be JSON, so a string result needs its own quotes,
// while `id` gets them here.
std::string FakeDwixServer::ReplyBody(std::string_view id, std::string_view result) {
  return R"({"id":")" + std::string(id) + R"(","jsonrpc":"2.0","result":)" + std::string(result) +
         "}";
}

std::string FakeDwixServer::Frame(std::string_view body) {
  std::string out;
  msg::AppendFrame(out, body);
  return out;
}

std::string FakeDwixServer::TerminalFrame(std::string_view id) {
  return Frame(msg::TerminalFrameBody("2.0", std::string(id)));
}

FakeDwixServer::Reply FakeDwixServer::Json(std::string body, int status) {
  Reply reply;
  reply.status = status;
  reply.pieces = {std::move(body)};
  return reply;
}

FakeDwixServer::Reply FakeDwixServer::Stream(std::vector<std::string> pieces) {
  Reply reply;
  reply.contentTypes = {std::string(msg::StreamContentType)};
  reply.pieces = std::move(pieces);
  reply.stream = true;
  return reply;
}

void FakeDwixServer::Serve(const base::Context& ctx, const base::http::Request& request,
                           base::http::ResponseWriter& w) {
  Reply reply;
  {
    // The copy lets a stream stall without holding mu_, and a SetReply made meanwhile touches
    // later requests only.
    std::lock_guard lock(mu_);
    requests_.push_back({request.method, request.target, request.header, request.body});
    reply = reply_;
  }
  for (const std::string& type : reply.contentTypes) w.header().Add("Content-Type", type);
  w.WriteHeader(reply.status);
  for (size_t i = 0; i < reply.pieces.size(); ++i) {
    // The stall comes before piece i: with stallAfter 2, pieces 0 and 1 are sent, then the stream
    // waits. A failed Recv means ctx ended first.
    if (reply.stream && i == reply.stallAfter && !release_.Recv(ctx).ok()) {
      clientGone_.TrySend(1);
      return;
    }
    if (w.Write(reply.pieces[i])) return;
    if (reply.stream && w.Flush()) return;
  }
  // The loop never reaches i == pieces.size(), so a stall after the last piece is handled here; it
  // keeps the response open with everything sent. The default stallAfter matches neither check.
  if (reply.stream && reply.stallAfter == reply.pieces.size() && !release_.Recv(ctx).ok()) {
    clientGone_.TrySend(1);
  }
}

}  // namespace peldor::testing::dwix
