// A stand-in dwix JSON-RPC server on loopback for the tests of dwix clients. It records every
// request and answers it with the first reply left in its queue (QueueReply), or, once the queue
// is empty, with the reply set last (SetReply): a plain body, or a stream whose pieces (frames,
// or any bytes) are flushed one by one. A stream can stall after some pieces until the
// test releases it or the client goes away, which the server notes.
//
//   FakeDwixServer server;
//   server.SetReply(FakeDwixServer::Json(FakeDwixServer::ReplyBody("1", R"({"output":7})")));
//   ... call server.Url() ...
//   EXPECT_EQ(server.Requests().size(), 1u);
//
// Safe from any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock/clock.h"
#include "base/http/header.h"
#include "base/http/server/server.h"
#include "base/sync/chan.h"

namespace peldor::testing::dwix {

class FakeDwixServer {
 public:
  struct Reply {
    int status = 200;
    // One Content-Type field per value; none sends no Content-Type (with an empty body).
    std::vector<std::string> contentTypes = {"application/json"};
    std::vector<std::string> pieces;
    // Flushes after each piece instead of sending the body whole.
    bool stream = false;
    // Pieces sent before a stream waits for Release or for the client to go.
    size_t stallAfter = std::numeric_limits<size_t>::max();
  };
  struct Request {
    std::string method;
    std::string target;
    base::http::Header header;
    std::string body;
  };

  // Listens on 127.0.0.1 with a free port; with `tls`, over TLS.
  explicit FakeDwixServer(std::optional<base::http::TlsSettings> tls = std::nullopt);
  ~FakeDwixServer();
  FakeDwixServer(const FakeDwixServer&) = delete;
  FakeDwixServer& operator=(const FakeDwixServer&) = delete;

  // "http://127.0.0.1:<port>/api" ("https://..." over TLS).
  const std::string& Url() const { return url_; }
  void SetReply(Reply reply);
  // Answers one request, after the replies queued before it.
  void QueueReply(Reply reply);
  std::vector<Request> Requests() const;
  // Lets one stalled stream go on.
  void Release() const { release_.TrySend(1); }
  // True once a stalled stream has seen its client go away, waiting up to `limit` for it.
  bool WaitClientGone(base::Duration limit) const;

  // {"id":"<id>","jsonrpc":"2.0","result":<result>}.
  static std::string ReplyBody(std::string_view id, std::string_view result);
  // One frame holding `body`.
  static std::string Frame(std::string_view body);
  // The frame of the terminal reply to `id`.
  static std::string TerminalFrame(std::string_view id);
  static Reply Json(std::string body, int status = 200);
  // A framed stream of "application/vnd.tuvora.dwix.stream.json" holding `pieces` as they are.
  static Reply Stream(std::vector<std::string> pieces);

 private:
  void Serve(const base::Context& ctx, const base::http::Request& request,
             base::http::ResponseWriter& w);

  mutable std::mutex mu_;
  Reply reply_;
  std::deque<Reply> queued_;
  std::vector<Request> requests_;
  base::Chan<int> release_{64};
  base::Chan<int> clientGone_{64};
  std::unique_ptr<base::http::Server> server_;
  std::string url_;
};

}  // namespace peldor::testing::dwix
