/*
 * Runs Submit against an HTTP server on the loopback interface. Peer answers with a fixed text and
 * keeps a copy of each request, and Operation gives the basic call that the tests vary. The checks
 * look at what Submit returns and, where it matters, at what reached the peer, which is how a
 * refused call is shown to have sent nothing.
 */
#include "base/openapi/runtime.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "base/http/server/server.h"

namespace peldor::base::openapi {
namespace {

using namespace std::chrono_literals;

// A peer that answers every request with `answer` after waiting `stall` (or until the client
// goes away), and records what it received.
class Peer {
 public:
  explicit Peer(std::string answer = "{}", Duration stall = {}) {
    http::ServerConfig config;
    config.io_threads = 1;
    config.handler = [this, answer, stall](const Context& ctx, const http::Request& request,
                                           http::ResponseWriter& writer) {
      {
        // The handler runs while the test thread may call Seen. The block closes before the stall,
        // so a delayed answer does not hold the lock.
        std::lock_guard lock(mu_);
        seen_.push_back(request);
      }
      if (stall > Duration::zero()) ctx.WaitFor(stall);
      std::ignore = writer.Write(answer);
    };
    server_ = http::NewServer(std::move(config));
    http::ListenerConfig listener;
    listener.host = "127.0.0.1";
    auto [bound, err] = server_->Listen(listener);
    EXPECT_FALSE(err) << err.Text();
    // No port is asked for above, so the address is made from the one that was bound.
    host_ = "127.0.0.1:" + std::to_string(bound.port);
  }

  const std::string& host() const { return host_; }
  std::vector<http::Request> Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<http::Request> seen_;
  // Declared after the mutex and the list, so it is destroyed before them, while what its handler
  // writes to still exists.
  std::unique_ptr<http::Server> server_;
  std::string host_;
};

ClientOperation Operation(std::function<Error(ClientRequest&)> params) {
  ClientOperation op;
  op.ID = "op";
  op.Method = "POST";
  op.PathPattern = "/things/{id}/parts/{part}";
  op.Schemes = {"http"};
  op.Params = std::move(params);
  return op;
}

TEST(RuntimeTest, BuildsTheRequestFromTheOperationAndItsWriters) {
  Peer peer(R"({"ok":true})");
  // The slash that ends the base path must not be doubled by the one that starts the template.
  auto runtime = New(peer.host(), "/api/v1/");
  ClientOperation op = Operation([](ClientRequest& r) {
    r.path_params["id"] = "a b/c";
    r.path_params["part"] = "p~1";
    r.query_params["z"] = "last one";
    r.query_params["a"] = "x&y=1";
    r.header.Set("X-Extra", "yes");
    r.body = R"({"in":1})";
    return Error();
  });
  op.AuthInfo = [](ClientRequest& r) {
    r.header.Set("Authorization", "Basic abc");
    return Error();
  };
  std::string read;
  op.Reader = [&read](const http::ClientResponse& response) {
    read = response.body;
    return Error();
  };
  ASSERT_FALSE(runtime->Submit(op));
  EXPECT_EQ(read, R"({"ok":true})");

  std::vector<http::Request> seen = peer.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The slash inside the id becomes %2F and so adds no segment. A space is %20 in the path but "+"
  // in the query, and "a" precedes "z" although it was set later.
  EXPECT_EQ(seen[0].target, "/api/v1/things/a%20b%2Fc/parts/p~1?a=x%26y%3D1&z=last+one");
  EXPECT_EQ(seen[0].header.Get("Accept"), "application/json");
  EXPECT_EQ(seen[0].header.Get("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header.Get("Authorization"), "Basic abc");
  EXPECT_EQ(seen[0].header.Get("X-Extra"), "yes");
  EXPECT_EQ(seen[0].body, R"({"in":1})");
}

TEST(RuntimeTest, FailuresBeforeSendingStopTheCall) {
  Peer peer;
  auto runtime = New(peer.host(), "/");
  ClientOperation writerFails = Operation([](ClientRequest&) { return Error::New("no writer"); });
  EXPECT_EQ(runtime->Submit(writerFails).Text(), "no writer");

  ClientOperation authFails = Operation([](ClientRequest&) { return Error(); });
  authFails.AuthInfo = [](ClientRequest&) { return Error::New("no credentials"); };
  EXPECT_EQ(runtime->Submit(authFails).Text(), "no credentials");

  // Left as whole segments, these would make the address name another resource than the
  // template's.
  for (const char* dots : {".", ".."}) {
    ClientOperation escapes = Operation([dots](ClientRequest& r) {
      r.path_params["id"] = dots;
      return Error();
    });
    EXPECT_TRUE(runtime->Submit(escapes)) << dots;
  }
  EXPECT_TRUE(peer.Seen().empty());
}

TEST(RuntimeTest, AnAnswerLongerThanTheLimitFails) {
  Peer peer(std::string(4096, 'x'));
  auto runtime = New(peer.host(), "/");
  runtime->MaxResponseBytes = 1000;
  bool read = false;
  ClientOperation op = Operation([](ClientRequest&) { return Error(); });
  op.Reader = [&read](const http::ClientResponse&) {
    read = true;
    return Error();
  };
  Error err = runtime->Submit(op);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("longer than 1000 bytes"), std::string::npos) << err.Text();
  // The reader must not see a truncated body: 4096 bytes against a limit of 1000 fail before it is
  // called.
  EXPECT_FALSE(read);
}

TEST(RuntimeTest, WithoutAContextTheRequestTimeoutBoundsTheCall) {
  // The stall is far longer than the time-out, so only the time-out can end the call early.
  Peer peer("{}", 1h);
  auto runtime = New(peer.host(), "/");
  ClientOperation op = Operation([](ClientRequest& r) {
    r.timeout = 50ms;
    return Error();
  });
  EXPECT_EQ(http::KindOf(runtime->Submit(op)), http::FailureKind::kTimeout);

  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  // The writer still sets 50ms, but the context takes precedence, so the failure is a cancellation
  // and not a time-out.
  op.Context = ctx;
  EXPECT_EQ(http::KindOf(runtime->Submit(op)), http::FailureKind::kCancelled);
}

}  // namespace
}  // namespace peldor::base::openapi
