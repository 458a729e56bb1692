// Request bodies read from a source, response bodies read as a source or limited, the status
// text, and closing idle connections.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "base/http/client/body_reader.h"
#include "base/http/client/client.h"
#include "base/http/client/stand_in_test_util.h"
#include "base/http/server/server.h"
#include "testing/raw_http_peer.h"
#include "testing/waits_for_the_peer.h"

namespace peldor::base::http {
namespace {

// The remaining fields keep their defaults, so a test that uses this helper sends no body and adds
// no header fields.
ClientRequest GetRequest(std::string url) {
  ClientRequest req;
  req.url = std::move(url);
  return req;
}

// The proxy variables of the environment are ignored so that a call reaches the loopback peer
// whatever the machine has set. A limit of 0 does not mean that bodies must be empty: tests below
// get non-empty answers through a client made with it.
std::unique_ptr<Client> Direct(std::int64_t max_response_bytes = 0) {
  ClientConfig config;
  config.proxy_from_environment = false;
  config.max_response_bytes = max_response_bytes;
  return NewClient(config);
}

// Yields its pieces one per read, then the end of the data, or `fail` after the pieces.
class Pieces final : public io::Reader {
 public:
  Pieces(std::vector<std::string> pieces, Error fail = {})
      : pieces_(std::move(pieces)), fail_(std::move(fail)) {}
  // Each piece is copied whole, so it has to fit in `buf`; the read sizes are thus decided by the
  // test and not by the caller. Once the pieces are used up, further reads repeat the same end or
  // error, with a count of 0.
  Result<std::size_t> Read(std::span<char> buf) override {
    if (next_ == pieces_.size()) return {0, fail_ ? fail_ : io::Eof()};
    const std::string& p = pieces_[next_++];
    std::copy(p.begin(), p.end(), buf.begin());
    return {p.size(), {}};
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  Error fail_;
};

// The pieces add up to 5 + 1 + 5 = 11 bytes. Told that length, the client sends Content-Length 11;
// told -1, it cannot know the length before the source ends and has to use chunked encoding. The
// peer must see the same joined body both ways, with just one of the two fields present.
TEST(ClientBodyTest, SendsABodyReadFromASource) {
  std::mutex mu;
  std::vector<Request> seen;
  StandIn peer([&](const Context&, const Request& req, ResponseWriter& w) {
    // The handler runs outside the test's thread, so both sides take the lock around `seen`.
    std::lock_guard lock(mu);
    seen.push_back(req);
    w.WriteHeader(201);
  });
  auto client = Direct();
  struct Case {
    std::string method;
    std::int64_t length;
    std::string content_length;
    std::string transfer_encoding;
  } cases[] = {
      {"PUT", 11, "11", ""},
      {"POST", -1, "", "chunked"},
  };
  for (const Case& c : cases) {
    Pieces source({"hello", " ", "world"});
    ClientRequest req;
    req.method = c.method;
    req.url = peer.Url("http");
    req.body_source = &source;
    req.content_length = c.length;
    auto [res, err] = client->Do(Context::Background(), req);
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(res.status, 201);
    std::lock_guard lock(mu);
    const Request& got = seen.back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.body, "hello world");
    EXPECT_EQ(got.header.Get("Content-Length"), c.content_length);
    EXPECT_EQ(got.header.Get("Transfer-Encoding"), c.transfer_encoding);
  }
}

TEST(ClientBodyTest, TheSourceIsReadWhileTheBodyIsSent) {
  testing::RawHttpPeer peer;
  // The source is tied to the peer's signal that a first body byte has arrived. A client that
  // gathered the whole body before sending could not show the peer reading ahead of the last
  // piece.
  testing::WaitsForThePeer source(peer.FirstBodyByte());
  ClientRequest req;
  req.method = "PUT";
  req.url = peer.Url();
  req.body_source = &source;
  auto [res, err] = Direct()->Do(Context::Background(), req);
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(res.status, 201);
  EXPECT_TRUE(source.peer_read_before_last);
}

TEST(ClientBodyTest, ASourceThatFailsFailsTheCall) {
  std::atomic<int> handled = 0;
  StandIn peer([&](const Context&, const Request&, ResponseWriter&) { ++handled; });
  Error broken = Error::New("disk gone");
  // One good piece comes first, so the failure strikes after the source has already yielded data.
  // The call must return an error that still matches `broken`, and the handler must not be given
  // the partial request.
  Pieces source({"part"}, broken);
  ClientRequest req;
  req.method = "PUT";
  req.url = peer.Url("http");
  req.body_source = &source;
  auto [res, err] = Direct()->Do(Context::Background(), req);
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Is(broken)) << ErrorString(err);
  EXPECT_EQ(handled, 0);
}

// The limit is inclusive: with 1000 allowed, a body of exactly 1000 bytes passes and one of 1500
// fails.
TEST(ClientBodyTest, ResponseBodiesAboveTheLimitFail) {
  StandIn peer([](const Context&, const Request& req, ResponseWriter& w) {
    std::string body(1500, 'x');
    if (req.path == "/chunked") {
      // The flush sends the first part before the total is known. The parts are 700 and 800 bytes,
      // each below the limit of 1000, so the client has to count across pieces to notice the 1500.
      std::ignore = w.Write(body.substr(0, 700));
      std::ignore = w.Flush();
      std::ignore = w.Write(body.substr(700));
    } else {
      std::ignore = w.Write(req.path == "/small" ? body.substr(0, 1000) : body);
    }
  });
  auto client = Direct(1000);
  struct Case {
    std::string path;
    bool fails;
  } cases[] = {{"small", false}, {"large", true}, {"chunked", true}};
  for (const Case& c : cases) {
    auto [res, err] = client->Do(Context::Background(), GetRequest(peer.Url("http") + c.path));
    EXPECT_EQ(static_cast<bool>(err), c.fails) << c.path << ": " << ErrorString(err);
    if (!c.fails) {
      EXPECT_EQ(res.body.size(), 1000u);
    }
  }
  // A streamed body is the reader's to limit.
  auto [streamed, err] =
      client->Stream(Context::Background(), GetRequest(peer.Url("http") + "large"));
  ASSERT_FALSE(err) << ErrorString(err);
  BodyReader body(streamed);
  auto [all, read_err] = io::ReadAll(body);
  EXPECT_FALSE(read_err) << ErrorString(read_err);
  EXPECT_EQ(all.size(), 1500u);
}

// The text keeps the code as well as the reason: "HTTP/1.1 404 Not Found" gives "404 Not Found".
TEST(ClientBodyTest, StatusTextIsTheStatusLineAfterTheVersion) {
  StandIn peer([](const Context&, const Request&, ResponseWriter& w) { w.WriteHeader(404); });
  auto [res, err] = Direct()->Do(Context::Background(), GetRequest(peer.Url("http")));
  ASSERT_FALSE(err) << ErrorString(err);
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(res.status_text, "404 Not Found");
}

TEST(ClientBodyTest, BodyReaderReadsPiecesAndStopsTheTransferWhenDropped) {
  // The promises order the two sides: the handler waits on `reader_gone` before its large writes,
  // and the test waits on `write_failed` for the outcome. They are declared before the peer, so
  // they outlive it.
  std::promise<void> reader_gone;
  std::promise<bool> write_failed;
  StandIn peer([&](const Context& ctx, const Request& req, ResponseWriter& w) {
    if (req.path == "/endless") {
      std::ignore = w.Write("first");
      std::ignore = w.Flush();
      reader_gone.get_future().wait();
      // The client closed the connection: a write soon fails, or the request context ends.
      bool failed = false;
      // Socket buffers may take some data after the client has gone, so one successful write
      // proves nothing. The loop goes on until a failure shows, and the cap of 10000 writes of 64
      // KiB, 625 MiB in all, makes it end even if none does.
      for (int i = 0; i < 10000 && !failed && !ctx.IsDone(); ++i) {
        failed =
            static_cast<bool>(w.Write(std::string(64 * 1024, 'x'))) || static_cast<bool>(w.Flush());
      }
      write_failed.set_value(failed || ctx.IsDone());
      return;
    }
    for (int i = 0; i < 3; ++i) {
      std::ignore = w.Write("piece" + std::to_string(i) + ";");
      std::ignore = w.Flush();
    }
  });
  auto client = Direct();
  auto [res, err] = client->Stream(Context::Background(), GetRequest(peer.Url("http")));
  ASSERT_FALSE(err) << ErrorString(err);
  {
    BodyReader body(res);
    auto [all, read_err] = io::ReadAll(body);
    EXPECT_FALSE(read_err) << ErrorString(read_err);
    EXPECT_EQ(all, "piece0;piece1;piece2;");
  }
  auto [endless, endless_err] =
      client->Stream(Context::Background(), GetRequest(peer.Url("http") + "endless"));
  ASSERT_FALSE(endless_err) << ErrorString(endless_err);
  {
    // The inner scope drops the reader after one read of five bytes, the length of "first", while
    // the response is still unfinished.
    BodyReader body(endless);
    char buf[5];
    auto [n, read_err] = body.Read(buf);
    EXPECT_EQ(std::string(buf, n), "first");
  }
  // This has to follow the end of the reader's scope; otherwise the handler would start its writes
  // while somebody could still take them.
  reader_gone.set_value();
  EXPECT_TRUE(write_failed.get_future().get());
}

// The peer answers with the client's address, whose port differs between connections open to it at
// once, so equal answers point to a reused connection. The last call checks that reuse works again
// after the closing.
TEST(ClientBodyTest, CloseIdleConnectionsMakesTheNextRequestConnectAnew) {
  StandIn peer([](const Context&, const Request& req, ResponseWriter& w) {
    std::ignore = w.Write(req.remote_address);
  });
  auto client = Direct();
  auto from = [&] {
    return client->Do(Context::Background(), GetRequest(peer.Url("http"))).value.body;
  };
  std::string first = from();
  // Without this check, two calls that both came back empty would pass as one reused connection.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(from(), first);
  client->CloseIdleConnections();
  std::string third = from();
  EXPECT_NE(third, first);
  EXPECT_EQ(from(), third);
}

}  // namespace
}  // namespace peldor::base::http
