#include "base/http/server/server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "testing/broken_listener.h"
#include "testing/dated_lines.h"
#include "testing/tls_ca.h"

namespace peldor::base::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;

// A blocking loopback client for one connection.
class TestClient {
 public:
  // Connects at once and throws boost::system::system_error when that fails; the shutdown test
  // relies on the throw to see that the port no longer accepts.
  explicit TestClient(int port) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }

  // asio::write loops until the whole string is sent, so a request is never cut short by a partial
  // send.
  void Send(const std::string& raw) { asio::write(socket_, asio::buffer(raw)); }

  // Reads one whole response and throws on a broken one. Bytes that arrive beyond it stay in
  // buffer_ for the next call, which is what lets the tests read pipelined answers one after the
  // other.
  bhttp::response<bhttp::string_body> Read(bool head = false) {
    bhttp::response_parser<bhttp::string_body> parser;
    // An answer to HEAD carries a Content-Length but no body; without the skip the parser would
    // wait for bytes that never come.
    parser.skip(head);
    // 64 << 20 is 64 MiB, set explicitly in place of the parser's own default limit.
    parser.body_limit(64 << 20);
    bhttp::read(socket_, buffer_, parser);
    return parser.release();
  }

  // `extra` holds complete header lines, each with its own CRLF, because the CRLF appended after
  // it is the blank line that ends the header.
  bhttp::response<bhttp::string_body> Get(const std::string& target,
                                          const std::string& extra = "") {
    Send("GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
    return Read();
  }

  // True when the server closed the connection (reads to the end).
  bool ClosedByServer() {
    // Reads from the socket itself, not from buffer_, and blocks until a byte or the end arrives.
    // A single byte from the server makes the result false, so a true result also says that
    // nothing more was sent.
    boost::system::error_code ec;
    char c;
    asio::read(socket_, asio::buffer(&c, 1), ec);
    // A close can reach the client as a reset instead of an orderly end, for example when the
    // server closes with request bytes still unread, so both count.
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

  // True when bytes are waiting within `d`.
  bool Readable(std::chrono::milliseconds d) {
    // Bytes read ahead by an earlier Read are already out of the kernel, where poll would not see
    // them.
    if (buffer_.size() > 0) return true;
    pollfd p{socket_.native_handle(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(d.count())) > 0;
  }

  // Tests that parse by hand need the socket and the buffer together: a parse with a fresh buffer
  // would lose what was read ahead.
  tcp::socket& socket() { return socket_; }
  beast::flat_buffer& buffer() { return buffer_; }

 private:
  // Declared before socket_ because the socket is built on it and has to be destroyed first.
  asio::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
};

// Reflects the request as JSON so that a test can compare method, path and body in one string.
// Nothing is escaped, so the requests sent to it must avoid quotes and backslashes.
void Echo(const Context&, const Request& req, ResponseWriter& w) {
  w.header().Set("Content-Type", "application/json");
  // Added twice under one name: the first test counts two separate fields, so Add must neither
  // replace nor merge them.
  w.header().Add("X-Repeat", "a");
  w.header().Add("X-Repeat", "b");
  std::ignore = w.Write("{\"method\":\"" + req.method + "\",\"path\":\"" + req.path +
                        "\",\"body\":\"" + req.body + "\"}");
}

ServerConfig Serving(Handler handler) {
  ServerConfig config;
  config.handler = std::move(handler);
  return config;
}

ListenerConfig UnixAt(const std::string& path) {
  ListenerConfig config;
  config.socket_path = path;
  return config;
}

// Owns the server together with the port it was bound to. The server lives as long as this object,
// so a test keeps it in scope while its clients are talking.
struct Running {
  std::unique_ptr<Server> server;
  int port = 0;
};

// Overwrites cfg.host, so whatever host a caller sets is lost; the other listener settings pass
// through. The port comes from what Listen reports, not from the config.
Running StartWith(ServerConfig config, ListenerConfig cfg = {}) {
  Running r;
  r.server = NewServer(std::move(config));
  cfg.host = "127.0.0.1";
  auto [bound, err] = r.server->Listen(cfg);
  // EXPECT and not ASSERT, because a fatal assertion cannot return from a function that has a
  // result.
  EXPECT_FALSE(err) << ErrorString(err);
  r.port = bound.port;
  return r;
}

// The short form for tests that need nothing in the ServerConfig but the handler; the others go
// through StartWith.
Running Start(Handler handler, ListenerConfig cfg = {}) {
  Running r;
  r.server = NewServer(Serving(std::move(handler)));
  cfg.host = "127.0.0.1";
  auto [bound, err] = r.server->Listen(cfg);
  EXPECT_FALSE(err) << ErrorString(err);
  r.port = bound.port;
  return r;
}

TEST(ServerTest, AnswersPlainRequestsAndKeepsTheConnection) {
  auto r = Start(Echo);
  ASSERT_GT(r.port, 0);
  TestClient c(r.port);
  auto res = c.Get("/a?x=1");
  EXPECT_EQ(res.result_int(), 200);
  // The target was /a?x=1, yet the path holds just /a: the query is split off before the handler
  // sees it.
  EXPECT_EQ(res.body(), R"({"method":"GET","path":"/a","body":""})");
  EXPECT_EQ(res[bhttp::field::content_type], "application/json");
  EXPECT_EQ(res[bhttp::field::content_length], std::to_string(res.body().size()));
  int repeats = 0;
  // Each comparison adds 0 or 1, so the sum is the number of X-Repeat fields.
  for (const auto& f : res) repeats += f.name_string() == "X-Repeat";
  EXPECT_EQ(repeats, 2);
  EXPECT_TRUE(res.keep_alive());

  // Goes out on the same connection, which proves that it was really kept open and not merely
  // announced as such.
  c.Send("POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc");
  res = c.Read();
  EXPECT_EQ(res.body(), R"({"method":"POST","path":"/b","body":"abc"})");
}

TEST(ServerTest, HeadGetsTheLengthWithoutTheBody) {
  auto r = Start(Echo);
  TestClient c(r.port);
  c.Send("HEAD /h HTTP/1.1\r\nHost: x\r\n\r\n");
  auto res = c.Read(true);
  EXPECT_EQ(res.result_int(), 200);
  // The length must be that of the body a GET-like answer would have had, here 39 bytes, although
  // none of them are sent.
  EXPECT_EQ(res[bhttp::field::content_length],
            std::to_string(std::string(R"({"method":"HEAD","path":"/h","body":""})").size()));
  // The next answer follows at once: no body bytes were sent for HEAD.
  auto next = c.Get("/n");
  EXPECT_EQ(next.body(), R"({"method":"GET","path":"/n","body":""})");
}

TEST(ServerTest, BodyAfterNoContentIsRefused) {
  // Carries the results out of the handler's thread, so the comparison is made in the test body.
  std::promise<std::string> written;
  auto r = Start([&written](const Context&, const Request&, ResponseWriter& w) {
    w.WriteHeader(204);
    // An empty write after a 204 is allowed, while one with bytes returns an error. Both results
    // go into one string: a refused empty write would put its prefix in front and fail the
    // comparison below.
    Error empty = w.Write("");
    Error late = w.Write("late");
    written.set_value(std::string(empty ? "empty refused; " : "") + ErrorString(late));
  });
  TestClient c(r.port);
  auto res = c.Get("/x");
  EXPECT_EQ(res.result_int(), 204);
  EXPECT_EQ(res.body(), "");
  EXPECT_EQ(written.get_future().get(),
            "http: request method or response status code does not allow body");
}

TEST(ServerTest, KeepAliveOffClosesAfterTheAnswer) {
  ListenerConfig cfg;
  cfg.keep_alive = false;
  auto r = Start(Echo, cfg);
  TestClient c(r.port);
  auto res = c.Get("/");
  // The answer itself must announce the close, so a client does not try to reuse the connection.
  EXPECT_FALSE(res.keep_alive());
  EXPECT_TRUE(c.ClosedByServer());
}

TEST(ServerTest, AnswersOneHundredContinueBeforeReadingTheBody) {
  auto r = Start(Echo);
  TestClient c(r.port);
  // Sends the header alone. The two body bytes follow after the interim answer, so a server that
  // waited for the body first would leave both sides stuck.
  c.Send("PUT /c HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
  bhttp::response_parser<bhttp::empty_body> interim;
  // Uses the client's own buffer, so anything that arrives behind the interim header is still
  // there for Read.
  bhttp::read_header(c.socket(), c.buffer(), interim);
  EXPECT_EQ(interim.get().result_int(), 100);
  c.Send("hi");
  auto res = c.Read();
  EXPECT_EQ(res.body(), R"({"method":"PUT","path":"/c","body":"hi"})");
}

TEST(ServerTest, LimitsHeaderAndBodySizes) {
  ListenerConfig cfg;
  cfg.max_header_bytes = 1024;
  cfg.max_body_bytes = 16;
  auto r = Start(Echo, cfg);
  // The sizes sit around the limits of 1024 and 16. A 2000-byte field is too long alone; a
  // 600-byte path and a 500-byte field each fit but pass 1024 together. A declared length of 17 is
  // refused while exactly 16 is accepted, so the body limit is inclusive. The chunked body
  // declares no total, and its chunk size 20 is hexadecimal for 32 bytes, so the limit has to hold
  // while reading as well.
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(2000, 'a') + "\r\n\r\n", 431},
      // The request line and the fields keep to the limit together, not each.
      {"GET /" + std::string(600, 'p') + " HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(500, 'a') +
           "\r\n\r\n",
       431},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 17\r\n\r\n" + std::string(17, 'b'), 413},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" +
           std::string(32, 'c') + "\r\n0\r\n\r\n",
       413},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 16\r\n\r\n" + std::string(16, 'd'), 200},
  };
  for (const Case& tc : cases) {
    // A fresh connection for each case, since one that drew an error may not be usable afterwards.
    TestClient c(r.port);
    c.Send(tc.request);
    EXPECT_EQ(c.Read().result_int(), tc.status) << tc.request.substr(0, 40);
  }
}

TEST(ServerTest, AThrowingHandlerGives500AndTheServerGoesOn) {
  std::atomic<int> calls = 0;
  auto r = Start([&](const Context& ctx, const Request& req, ResponseWriter& w) {
    // The first call sees 0 and throws; the second sees 1 and answers normally, which shows that
    // the exception did not take a server thread down with it.
    if (calls++ == 0) throw std::runtime_error("boom");
    Echo(ctx, req, w);
  });
  TestClient c(r.port);
  EXPECT_EQ(c.Get("/").result_int(), 500);
  TestClient d(r.port);
  EXPECT_EQ(d.Get("/").result_int(), 200);
}

TEST(ServerTest, StreamsChunksBeforeTheHandlerEnds) {
  std::promise<void> first_read;
  auto r = Start([&](const Context&, const Request&, ResponseWriter& w) {
    w.header().Set("Content-Type", "application/vnd.test.stream");
    std::ignore = w.Write("frame-1");
    // Pushes the first frame out. If it stayed buffered, the client would wait for it below while
    // the handler waits for the client.
    ASSERT_FALSE(w.Flush());
    first_read.get_future().wait();  // the client must see frame 1 while we are still here
    std::ignore = w.Write("frame-2");
    ASSERT_FALSE(w.Flush());
  });
  TestClient c(r.port);
  c.Send("GET /s HTTP/1.1\r\nHost: x\r\n\r\n");
  bhttp::response_parser<bhttp::empty_body> parser;
  bhttp::read_header(c.socket(), c.buffer(), parser);
  // No total length can be known at the first flush, so the answer has to be chunked.
  EXPECT_TRUE(parser.chunked());
  std::string got;
  // Called with pieces of chunk data. Returning body.size() tells the parser that the whole piece
  // was consumed.
  auto on_chunk = [&](std::uint64_t, std::string_view body, boost::system::error_code& ec) {
    got.append(body);
    ec = {};
    return body.size();
  };
  // The parser keeps a reference to the callback, so it must be a named object that lives as long
  // as the reading goes on.
  parser.on_chunk_body(on_chunk);
  // 7 is the length of "frame-1". The handler cannot write more before first_read is set, so the
  // loop ends with exactly that frame.
  while (got.size() < 7) {
    bhttp::read_some(c.socket(), c.buffer(), parser);
  }
  EXPECT_EQ(got, "frame-1");
  first_read.set_value();
  while (!parser.is_done()) bhttp::read_some(c.socket(), c.buffer(), parser);
  EXPECT_EQ(got, "frame-1frame-2");
}

TEST(ServerTest, ClientLeavingCancelsTheHandlerContext) {
  std::promise<void> started;
  std::promise<Error> ended;
  auto r = Start([&](const Context& ctx, const Request&, ResponseWriter&) {
    started.set_value();
    // Returns early when the context ends. Without a cancellation it would last the full 30
    // seconds, longer than the 20 the test waits below, so a missed disconnect fails the test.
    ctx.WaitFor(30s);
    ended.set_value(ctx.Cause());
  });
  auto c = std::make_unique<TestClient>(r.port);
  c->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  // The handler has to be running before the client goes away; otherwise there would be no context
  // to cancel.
  started.get_future().wait();
  // Destroying the client closes its socket, which is the disconnect under test.
  c.reset();
  auto cause = ended.get_future();
  ASSERT_EQ(cause.wait_for(20s), std::future_status::ready);
  Error err = cause.get();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "client disconnected");
}

TEST(ServerTest, ConnectionLimitMakesTheNextClientWait) {
  std::atomic<int> calls = 0;
  ListenerConfig cfg;
  cfg.max_connections = 2;
  auto r = Start(
      [&](const Context& ctx, const Request& req, ResponseWriter& w) {
        ++calls;
        Echo(ctx, req, w);
      },
      cfg);
  auto a = std::make_unique<TestClient>(r.port);
  TestClient b(r.port);
  // An answer on each connection proves that both were accepted and that both places are taken
  // before the third client comes.
  EXPECT_EQ(a->Get("/").result_int(), 200);
  EXPECT_EQ(b.Get("/").result_int(), 200);
  TestClient third(r.port);  // the kernel completes the connect; the server does not accept it
  third.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  // Silence alone could mean a slow answer, so the call count below also confirms that the handler
  // never saw the third request.
  EXPECT_FALSE(third.Readable(300ms));
  EXPECT_EQ(calls, 2);
  // Frees one place; the third client's request, already waiting in the kernel, is then picked up
  // without being sent again.
  a.reset();
  EXPECT_EQ(third.Read().result_int(), 200);
  EXPECT_EQ(calls, 3);
}

TEST(ServerTest, ShutdownWaitsForRequestsInProgress) {
  std::promise<void> started;
  std::promise<void> release;
  auto r = Start([&](const Context&, const Request& req, ResponseWriter& w) {
    if (req.path == "/slow") {
      started.set_value();
      release.get_future().wait();
    }
    std::ignore = w.Write("done");
  });
  TestClient busy(r.port);
  TestClient idle(r.port);
  // One finished request turns this into an idle kept-alive connection, as opposed to one that was
  // never used.
  EXPECT_EQ(idle.Get("/").result_int(), 200);
  busy.Send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  // Makes sure the slow request is in its handler before the shutdown starts, so that it counts as
  // in progress.
  started.get_future().wait();
  // Shutdown blocks until the slow request is done, and this thread must stay free to release it.
  auto shutdown = std::async(std::launch::async, [&] { return r.server->Shutdown(30s); });
  // The idle connection is closed straight away, while the busy one still holds the shutdown back.
  EXPECT_TRUE(idle.ClosedByServer());
  EXPECT_EQ(shutdown.wait_for(200ms), std::future_status::timeout);
  release.set_value();
  EXPECT_EQ(busy.Read().body(), "done");
  // An empty error means that everything finished within the 30 seconds allowed.
  EXPECT_FALSE(shutdown.get());
  // The listener is gone too: a new connect is refused and the constructor throws.
  EXPECT_THROW(TestClient(r.port), boost::system::system_error);
}

TEST(ServerTest, ShutdownPastTheDeadlineEndsHandlerContexts) {
  std::promise<void> started;
  std::promise<Error> ended;
  // Does not finish by itself within the 100 ms deadline, so Shutdown has to give up on it and end
  // its context.
  auto r = Start([&](const Context& ctx, const Request&, ResponseWriter&) {
    started.set_value();
    ctx.WaitFor(30s);
    ended.set_value(ctx.Err());
  });
  TestClient busy(r.port);
  busy.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  started.get_future().wait();
  // The deadline is reported to the caller, and the handler's wait is cut short as well: 20
  // seconds is less than its 30.
  EXPECT_EQ(r.server->Shutdown(100ms), DeadlineExceeded);
  auto err = ended.get_future();
  ASSERT_EQ(err.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(err.get());
}

TEST(ServerTest, ReportsTheBoundPortAndListensOnUnixSockets) {
  testing::TempDir dir;
  std::string path = dir.File("http.sock");
  auto server = NewServer(Serving(Echo));
  auto [bound, err] = server->Listen(UnixAt(path));
  ASSERT_FALSE(err) << ErrorString(err);
  // For a unix socket the reported address is the path itself; there is no port.
  EXPECT_EQ(bound.address, path);

  asio::io_context io;
  asio::local::stream_protocol::socket s(io);
  s.connect(asio::local::stream_protocol::endpoint(path));
  asio::write(s, asio::buffer(std::string("GET /u HTTP/1.1\r\nHost: x\r\n\r\n")));
  beast::flat_buffer buffer;
  bhttp::response<bhttp::string_body> res;
  bhttp::read(s, buffer, res);
  EXPECT_EQ(res.body(), R"({"method":"GET","path":"/u","body":""})");

  // A second listener on the same path fails and leaves the existing file alone.
  auto other = NewServer(Serving(Echo));
  EXPECT_TRUE(other->Listen(UnixAt(path)).err);
  struct stat st {};
  // The first server is still listening, so its file must survive the failed attempt of the second
  // one.
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
}

TEST(ServerTest, BoundListenersKnowTheirAddressBeforeAnyServerAcceptsOnThem) {
  ListenerConfig where;
  where.host = "127.0.0.1";
  // Binds and listens without a server, so the port is known and clients can queue up before
  // anything answers them.
  auto [bound, err] = Bind(where);
  ASSERT_FALSE(err) << ErrorString(err);
  ASSERT_GT(bound.Address().port, 0);
  EXPECT_EQ(bound.Address().address, "127.0.0.1:" + std::to_string(bound.Address().port));

  // A client that connects before the server takes the listener over waits in the backlog and
  // is answered once it does.
  TestClient early(bound.Address().port);
  early.Send("GET /early HTTP/1.1\r\nHost: x\r\n\r\n");
  auto server = NewServer(Serving(Echo));
  // Takes the listener over by move, so `bound` must not be used after this; the address is
  // returned again for the caller.
  auto [address, acceptErr] = server->Accept(std::move(bound), ListenerConfig{});
  ASSERT_FALSE(acceptErr) << ErrorString(acceptErr);
  EXPECT_EQ(early.Read().body(), R"({"method":"GET","path":"/early","body":""})");

  // The port stays taken while the listener is held, unused or serving.
  where.port = address.port;
  // The same host with the port now fixed collides with the serving listener, and the error text
  // must name the address that was taken.
  Error againErr = Bind(where).err;
  ASSERT_TRUE(againErr);
  EXPECT_NE(againErr.Text().find("listen tcp 127.0.0.1:" + std::to_string(address.port)),
            std::string::npos)
      << againErr.Text();
}

TEST(ServerTest, ADroppedUnixListenerRemovesOnlyTheFileItMade) {
  testing::TempDir dir;
  std::string path = dir.File("bound.sock");
  struct stat st {};
  {
    // The bound listener owns the socket file: leaving this scope destroys it, and the stat after
    // the block then has to fail.
    auto [bound, err] = Bind(UnixAt(path));
    ASSERT_FALSE(err) << ErrorString(err);
    EXPECT_EQ(bound.SocketPath(), path);
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // A second bind on the path fails and must not take the first one's file away.
    EXPECT_TRUE(Bind(UnixAt(path)).err);
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
  }
  EXPECT_NE(::stat(path.c_str(), &st), 0);
}

TEST(ServerTest, ReadTimeoutClosesASlowClient) {
  ListenerConfig cfg;
  cfg.read_timeout = 200ms;
  auto r = Start(Echo, cfg);
  TestClient c(r.port);
  // An unfinished header: the blank line never comes, so nothing but the time-out can end the
  // wait.
  c.Send("GET / HTTP/1.1\r\n");
  // Also shows that no answer precedes the close, since a single byte would make this false.
  EXPECT_TRUE(c.ClosedByServer());
}

TEST(ServerTest, WithoutAReadTimeoutASlowHeaderIsStillBounded) {
  // The default has to be positive, or a listener configured without time-outs would wait for a
  // header without end.
  EXPECT_GT(ListenerConfig{}.header_timeout, Duration::zero());
  ListenerConfig cfg;
  cfg.header_timeout = 200ms;
  auto r = Start(Echo, cfg);
  TestClient slow(r.port);
  slow.Send("GET / HTTP/1.1\r\nHost: x\r\n");
  EXPECT_TRUE(slow.ClosedByServer());
  // A client that sends nothing at all falls under the same limit as one that stops in the middle
  // of a header.
  TestClient silent(r.port);
  EXPECT_TRUE(silent.ClosedByServer());
}

TEST(ServerTest, AMalformedChunkSizeGets400) {
  auto r = Start(Echo);
  // "zz" is not hexadecimal and "-5" has a sign, which a lenient number parser might accept; both
  // must be refused.
  for (const char* chunk : {"zz\r\nab\r\n0\r\n\r\n", "-5\r\nab\r\n0\r\n\r\n"}) {
    TestClient c(r.port);
    c.Send(std::string("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n") + chunk);
    EXPECT_EQ(c.Read().result_int(), 400) << chunk;
    // After a bad chunk size the end of the body is unknown, so the connection cannot be read for
    // another request.
    EXPECT_TRUE(c.ClosedByServer()) << chunk;
  }
}

TEST(ServerTest, AHandlerThatAnswersUnreadableBodiesGetsThemAndTheirConnectionsClose) {
  const std::string chunked = "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string sized = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n";
  // An unreadable body reaches the handler with body_error set and keeps what was read before the
  // fault. The oversized body is different: its 413 carries the server's own text without either
  // prefix, so the handler did not answer it. The well-formed body is the one case that leaves the
  // connection open.
  struct Case {
    std::string request;
    bool shut_sending;  // the client shuts its sending side after the request
    int status;
    std::string body;
    bool closes;
  } cases[] = {
      {chunked + "zz\r\nab\r\n0\r\n\r\n", false, 500, "unreadable: ", true},
      // What came before the fault is the body the handler sees.
      {chunked + "2\r\nab\r\n-5\r\ncd\r\n0\r\n\r\n", false, 500, "unreadable: ab", true},
      {chunked + "2\r\nab\r\n0\r\nBad Trailer\r\n\r\n", false, 500, "unreadable: ab", true},
      {chunked + "2\r\nab\r\n0\r\n\r\n", false, 200, "read: ab", false},
      {chunked + "20\r\n" + std::string(32, 'c') + "\r\n0\r\n\r\n", false, 413,
       "413 Request Entity Too Large", true},
      // Bodies that stop coming until the read time-out passes.
      {chunked + "2\r\nab\r\n", false, 500, "unreadable: ab", true},
      {sized + "abc", false, 500, "unreadable: abc", true},
      // Bodies that end early: the client still reads the answer.
      {chunked + "2\r\nab\r\n", true, 500, "unreadable: ab", true},
      {sized + "abc", true, 500, "unreadable: abc", true},
  };
  // Both ways of running a handler must give the same answers.
  for (bool may_block : {true, false}) {
    SCOPED_TRACE(may_block ? "on the pool" : "on the I/O thread");
    ServerConfig config = Serving([](const Context&, const Request& req, ResponseWriter& w) {
      w.WriteHeader(req.body_error ? 500 : 200);
      std::ignore = w.Write((req.body_error ? "unreadable: " : "read: ") + req.body);
    });
    config.handler_may_block = may_block;
    config.handler_answers_unreadable_body = true;
    ListenerConfig cfg;
    cfg.max_body_bytes = 16;
    // Ends the cases whose body stalls while the client keeps its sending side open.
    cfg.read_timeout = 300ms;
    auto r = StartWith(std::move(config), cfg);
    for (const Case& tc : cases) {
      SCOPED_TRACE(tc.request);
      TestClient c(r.port);
      c.Send(tc.request);
      // Closes one direction: the server reads the end of the stream while the client can still
      // receive the answer.
      if (tc.shut_sending) c.socket().shutdown(tcp::socket::shutdown_send);
      auto res = c.Read();
      EXPECT_EQ(res.result_int(), tc.status);
      EXPECT_EQ(res.body(), tc.body);
      EXPECT_EQ(res.keep_alive(), !tc.closes);
      if (tc.closes) {
        EXPECT_TRUE(c.ClosedByServer());
      } else {
        // A second request on the connection proves that it was left at a clean message boundary.
        EXPECT_EQ(c.Get("/next").result_int(), 200);
      }
    }
  }
}

// Over a unix socket the handler runs on the pool while the connection watches for the client
// leaving: a client that shut only its sending side, ending its body early, has not left.
TEST(ServerTest, AClientThatEndsItsBodyEarlyHasNotLeft) {
  testing::TempDir dir;
  const std::string path = dir.File("http.sock");
  ServerConfig config = Serving([](const Context& ctx, const Request& req, ResponseWriter& w) {
    // Time for the engine to take the client for gone, which it must not.
    if (ctx.WaitFor(100ms)) {
      std::ignore = w.Write("cancelled: " + ctx.Cause().Text());
      return;
    }
    w.WriteHeader(req.body_error ? 500 : 200);
    std::ignore = w.Write((req.body_error ? "unreadable: " : "read: ") + req.body);
  });
  config.handler_answers_unreadable_body = true;
  auto server = NewServer(std::move(config));
  ASSERT_FALSE(server->Listen(UnixAt(path)).err);
  // Three bytes of a promised ten, and a chunk without the closing zero-size chunk: both bodies
  // end early, each in its own framing.
  for (const std::string framing :
       {"Content-Length: 10\r\n\r\nabc", "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"}) {
    SCOPED_TRACE(framing);
    asio::io_context io;
    asio::local::stream_protocol::socket s(io);
    s.connect(asio::local::stream_protocol::endpoint(path));
    asio::write(s, asio::buffer("POST / HTTP/1.1\r\nHost: x\r\n" + framing));
    // The end of the stream looks the same to the server as a client that closed altogether, until
    // it tries to send.
    s.shutdown(asio::socket_base::shutdown_send);
    beast::flat_buffer buffer;
    bhttp::response<bhttp::string_body> res;
    boost::system::error_code ec;
    // The overload with an error code turns a dropped connection into a readable failure instead
    // of an exception.
    bhttp::read(s, buffer, res, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(res.result_int(), 500);
    EXPECT_EQ(res.body(), "unreadable: abc");
    EXPECT_FALSE(res.keep_alive());
  }
}

TEST(ServerTest, IdleTimeoutClosesKeptAliveConnections) {
  ListenerConfig cfg;
  cfg.idle_timeout = 200ms;
  auto r = Start(Echo, cfg);
  TestClient c(r.port);
  EXPECT_EQ(c.Get("/").result_int(), 200);
  // The second request shows that the connection outlives an answer; the close comes after 200 ms
  // without a further one.
  EXPECT_EQ(c.Get("/").result_int(), 200);
  EXPECT_TRUE(c.ClosedByServer());
}

TEST(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  auto r = Start(Echo);
  TestClient c(r.port);
  // Both requests go out in one write. The server must keep the bytes behind the first one and
  // answer them second.
  c.Send("GET /1 HTTP/1.1\r\nHost: x\r\n\r\nGET /2 HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(c.Read().body(), R"({"method":"GET","path":"/1","body":""})");
  EXPECT_EQ(c.Read().body(), R"({"method":"GET","path":"/2","body":""})");
}

// A handler passed here promises not to block, because the server may then run it on an I/O thread
// that other connections share.
ServerConfig NeverBlocking(Handler handler) {
  ServerConfig config = Serving(std::move(handler));
  config.handler_may_block = false;
  return config;
}

// Reads a chunked answer whole; the chunks as the client received them.
std::vector<std::string> ReadChunks(TestClient& c) {
  bhttp::response_parser<bhttp::empty_body> parser;
  bhttp::read_header(c.socket(), c.buffer(), parser);
  EXPECT_TRUE(parser.chunked());
  std::vector<std::string> chunks;
  auto on_chunk = [&](std::uint64_t, std::string_view body, boost::system::error_code& ec) {
    // One chunk may arrive in several pieces, so they are appended. There is always a last
    // element, because the header callback runs before the body of its chunk.
    chunks.back().append(body);
    ec = {};
    return body.size();
  };
  auto on_header = [&](std::uint64_t, std::string_view, boost::system::error_code& ec) {
    // Opens a new entry for each chunk header. The closing zero-size chunk opens one too, which
    // stays empty: frame-1, frame-2, tail and "" become three entries after the pop below.
    chunks.emplace_back();
    ec = {};
  };
  parser.on_chunk_header(on_header);
  parser.on_chunk_body(on_chunk);
  while (!parser.is_done()) bhttp::read_some(c.socket(), c.buffer(), parser);
  if (!chunks.empty() && chunks.back().empty()) chunks.pop_back();  // the last chunk
  return chunks;
}

TEST(ServerTest, ANeverBlockingHandlerAnswersOnTheIoThread) {
  std::atomic<int> calls = 0;
  auto r = StartWith(NeverBlocking([&](const Context& ctx, const Request& req, ResponseWriter& w) {
    // Calls are counted from 0, so the second request, /thrown, is the one that throws; /a came
    // before it and /stream comes after.
    if (calls++ == 1) throw std::runtime_error("boom");
    if (req.path == "/stream") {
      std::ignore = w.Write("frame-1");
      EXPECT_FALSE(w.Flush());
      std::ignore = w.Write("frame-2");
      EXPECT_FALSE(w.Flush());
      // Written without a flush: what is left when the handler returns goes out as the last chunk.
      std::ignore = w.Write("tail");
      return;
    }
    Echo(ctx, req, w);
  }));
  TestClient c(r.port);
  auto res = c.Get("/a");
  EXPECT_EQ(res.body(), R"({"method":"GET","path":"/a","body":""})");
  EXPECT_TRUE(res.keep_alive());
  EXPECT_EQ(c.Get("/thrown").result_int(), 500);

  TestClient d(r.port);
  d.Send("GET /stream HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(ReadChunks(d), (std::vector<std::string>{"frame-1", "frame-2", "tail"}));
  // Two requests in one write on the connection that just carried a stream: the body must end
  // after 3 bytes, and the GET behind it must not be lost.
  d.Send(
      "POST /p HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
      "GET /q HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(d.Read().body(), R"({"method":"POST","path":"/p","body":"abc"})");
  EXPECT_EQ(d.Read().body(), R"({"method":"GET","path":"/q","body":""})");
}

TEST(ServerTest, BlockingHandlersRunOnAFixedNumberOfThreads) {
  // Guards running, most and release, which the handlers and the test body share.
  std::mutex mu;
  std::condition_variable changed;
  int running = 0;
  int most = 0;
  bool release = false;
  ServerConfig config = Serving([&](const Context&, const Request&, ResponseWriter& w) {
    {
      std::unique_lock lock(mu);
      // `most` keeps the highest number of handlers that were ever inside at the same time.
      most = std::max(most, ++running);
      changed.notify_all();
      // Waiting releases the mutex, so another handler can enter and be counted while this one is
      // held.
      changed.wait(lock, [&] { return release; });
      --running;
    }
    std::ignore = w.Write("done");
  });
  config.handler_threads = 2;
  auto r = StartWith(std::move(config));
  std::vector<std::unique_ptr<TestClient>> clients;
  // Five requests against two threads leave three queued, so a pool that grew with demand would be
  // noticed.
  for (int i = 0; i < 5; ++i) {
    clients.push_back(std::make_unique<TestClient>(r.port));
    clients.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  {
    std::unique_lock lock(mu);
    // Waits until both threads are occupied before the pause that gives a third handler its
    // chance.
    changed.wait(lock, [&] { return running == 2; });
  }
  // Time for a third handler to start, were there a thread for it.
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard lock(mu);
    release = true;
  }
  changed.notify_all();
  // The queued requests must still be answered: once release is set, their handlers pass the wait
  // at once.
  for (auto& c : clients) EXPECT_EQ(c->Read().body(), "done");
  EXPECT_EQ(most, 2);
}

TEST(ServerTest, ARequestTheServerIsToldMayBlockRunsOffTheIoThread) {
  std::promise<void> fast_answered;
  // Declared as never blocking, although /slow does block; request_may_block below makes the
  // exception for that request.
  ServerConfig config = NeverBlocking([&](const Context&, const Request& req, ResponseWriter& w) {
    if (req.path == "/slow") {
      // On the only I/O thread this would hold back the other client's answer until it gave up.
      bool other_went_first = fast_answered.get_future().wait_for(30s) == std::future_status::ready;
      std::ignore = w.Write(other_went_first ? "after" : "timed out");
      return;
    }
    std::ignore = w.Write("fast");
  });
  // With a single I/O thread, a slow handler running on it would keep the fast client from being
  // served at all.
  config.io_threads = 1;
  config.request_may_block = [](const Request& req) { return req.path == "/slow"; };
  auto r = StartWith(std::move(config));
  TestClient slow(r.port);
  slow.Send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  TestClient fast(r.port);
  EXPECT_EQ(fast.Get("/fast").body(), "fast");
  // Set after the fast answer was read, so "after" in the slow body proves the order of the two.
  fast_answered.set_value();
  EXPECT_EQ(slow.Read().body(), "after");
}

TEST(ServerTest, AHandlerThatBlocksLeavesItsIoThreadToTheOtherConnections) {
  std::promise<void> fast_answered;
  // Unlike the test before, this one leaves handler_may_block at its default and names no request
  // as slow; the server has to cope when the handler blocks.
  ServerConfig config = Serving([&](const Context&, const Request& req, ResponseWriter& w) {
    if (req.path == "/slow") {
      // Runs where its connection's I/O goes on until it blocks here; the other client shares
      // that one I/O thread.
      bool other_went_first = fast_answered.get_future().wait_for(30s) == std::future_status::ready;
      std::ignore = w.Write(other_went_first ? "after" : "timed out");
      return;
    }
    std::ignore = w.Write("fast");
  });
  config.io_threads = 1;
  auto r = StartWith(std::move(config));
  TestClient slow(r.port);
  slow.Send("GET /slow HTTP/1.1\r\nHost: x\r\n\r\n");
  TestClient fast(r.port);
  EXPECT_EQ(fast.Get("/fast").body(), "fast");
  fast_answered.set_value();
  EXPECT_EQ(slow.Read().body(), "after");
  // The connection whose handler blocked goes on serving, as does the other one.
  EXPECT_EQ(slow.Get("/again").body(), "fast");
  EXPECT_EQ(fast.Get("/again").body(), "fast");
}

TEST(ServerTest, SendsTheReasonPhraseTheHandlerGives) {
  for (bool may_block : {true, false}) {
    ServerConfig config = Serving([](const Context&, const Request& req, ResponseWriter& w) {
      if (req.path == "/standard") {
        // An empty phrase asks for the standard one, which for 503 is Service Unavailable.
        w.WriteHeader(503, "");
      } else {
        w.WriteHeader(500, "Kaputt");
        // The status is settled by the first call, so neither the 200 nor its phrase may reach the
        // client.
        w.WriteHeader(200, "ignored: only the first status counts");
      }
      std::ignore = w.Write("body");
      // A flushed answer sends its header before the handler ends and an unflushed one after it;
      // the phrase has to survive both.
      if (req.path == "/streamed") {
        EXPECT_FALSE(w.Flush());
      }
    });
    config.handler_may_block = may_block;
    auto r = StartWith(std::move(config));
    TestClient c(r.port);
    auto whole = c.Get("/whole");
    EXPECT_EQ(whole.result_int(), 500);
    EXPECT_EQ(whole.reason(), "Kaputt");
    auto streamed = c.Get("/streamed");
    EXPECT_EQ(streamed.reason(), "Kaputt");
    EXPECT_EQ(streamed.body(), "body");
    auto standard = c.Get("/standard");
    EXPECT_EQ(standard.result_int(), 503);
    EXPECT_EQ(standard.reason(), "Service Unavailable");
  }
}

TEST(ServerTest, AnAbortedAnswerBreaksOffAfterWhatWasFlushed) {
  for (bool may_block : {true, false}) {
    SCOPED_TRACE(may_block ? "on the pool" : "on the I/O thread");
    ServerConfig config = Serving([](const Context&, const Request& req, ResponseWriter& w) {
      w.header().Set("Content-Type", "application/json");
      std::ignore = w.Write("{\"first\":");
      if (req.path == "/cut") {
        // Just /cut sends its first part; for /unsent everything is still held back when Abort
        // comes.
        EXPECT_FALSE(w.Flush());
      }
      std::ignore = w.Write("\"never sent\"}");
      // Drops what was written but not flushed and leaves the message unfinished; writes and
      // flushes after it return an error.
      w.Abort();
      EXPECT_TRUE(w.Write("late"));
      EXPECT_TRUE(w.Flush());
    });
    config.handler_may_block = may_block;
    auto r = StartWith(std::move(config));

    TestClient cut(r.port);
    cut.Send("GET /cut HTTP/1.1\r\nHost: x\r\n\r\n");
    bhttp::response_parser<bhttp::string_body> parser;
    bhttp::read_header(cut.socket(), cut.buffer(), parser);
    EXPECT_EQ(parser.get().result_int(), 200);
    boost::system::error_code ec;
    bhttp::read(cut.socket(), cut.buffer(), parser, ec);
    // The stream ends before the message is complete, so the client can tell a broken answer from
    // a short one.
    EXPECT_EQ(ec, bhttp::error::partial_message) << ec.message();
    EXPECT_EQ(parser.get().body(), "{\"first\":");

    TestClient unsent(r.port);
    unsent.Send("GET /unsent HTTP/1.1\r\nHost: x\r\n\r\n");
    // Nothing had been flushed, so not even a status line may arrive before the close.
    EXPECT_TRUE(unsent.ClosedByServer());
    EXPECT_EQ(unsent.buffer().size(), 0u);
  }
}

TEST(ServerTest, TellsEachListenersAddressAndCountsItsOpenConnections) {
  std::mutex mu;
  std::condition_variable changed;
  std::map<std::string, std::vector<int>> counts;  // by listener
  auto server = NewServer(Serving([](const Context&, const Request& req, ResponseWriter& w) {
    std::ignore = w.Write(req.local_address);
  }));
  std::map<std::string, int> ports;
  for (std::string host : {"127.0.0.1", "127.0.0.2"}) {
    ListenerConfig cfg;
    cfg.host = host;
    // `host` is captured by value because the loop variable is gone by the time connections open.
    // The callback comes from the server's side, so it takes the lock.
    cfg.on_open_connections = [&, host](int open) {
      std::lock_guard lock(mu);
      counts[host].push_back(open);
      changed.notify_all();
    };
    auto [bound, err] = server->Listen(cfg);
    ASSERT_FALSE(err) << ErrorString(err);
    ports[host] = bound.port;
  }
  auto first = std::make_unique<TestClient>(ports["127.0.0.1"]);
  auto second = std::make_unique<TestClient>(ports["127.0.0.1"]);
  // Both clients are answered before either leaves, so the count has reached 2 before it starts to
  // fall.
  EXPECT_EQ(first->Get("/").body(), "127.0.0.1:" + std::to_string(ports["127.0.0.1"]));
  EXPECT_EQ(second->Get("/").body(), "127.0.0.1:" + std::to_string(ports["127.0.0.1"]));
  {
    asio::io_context io;
    tcp::socket other(io);
    other.connect(tcp::endpoint(asio::ip::make_address("127.0.0.2"), ports["127.0.0.2"]));
    asio::write(other, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n")));
    beast::flat_buffer buffer;
    bhttp::response<bhttp::string_body> res;
    bhttp::read(other, buffer, res);
    EXPECT_EQ(res.body(), "127.0.0.2:" + std::to_string(ports["127.0.0.2"]));
  }
  first.reset();
  second.reset();
  std::unique_lock lock(mu);
  // Closes are noticed some time after the clients go, so the test waits for all changes: four for
  // two connections on the first listener, two for one on the second.
  ASSERT_TRUE(changed.wait_for(lock, 30s, [&] {
    return counts["127.0.0.1"].size() == 4 && counts["127.0.0.2"].size() == 2;
  }));
  // Two opens and two closes, each reported with the number then open, and counted apart from the
  // other listener.
  EXPECT_EQ(counts["127.0.0.1"], (std::vector<int>{1, 2, 1, 0}));
  EXPECT_EQ(counts["127.0.0.2"], (std::vector<int>{1, 0}));
}

// Every socket of this process that is not close-on-exec, apart from `except`.
std::vector<int> InheritableSockets(int except) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    struct stat st {};
    // The listing includes files, pipes and the descriptor of the directory being read; these are
    // passed over, as is one that has been closed in the meantime.
    if (fd == except || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    // A socket without this flag would be inherited by a program the process starts and could keep
    // a port or connection open after the server closed it.
    if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) found.push_back(fd);
  }
  return found;
}

TEST(ServerTest, ListeningAndAcceptedSocketsAreCloseOnExec) {
  // Looked at from the handler: the server then holds both sockets open and closes none, and the
  // answer is handed over before anything closes.
  std::atomic<int> client_fd = -1;
  std::promise<std::vector<int>> inheritable;
  auto r = Start([&](const Context&, const Request&, ResponseWriter& w) {
    inheritable.set_value(InheritableSockets(client_fd));
    std::ignore = w.Write("ok");
  });
  TestClient c(r.port);
  // Set before the request is sent, so the handler already knows which socket belongs to the test
  // and leaves it out.
  client_fd = c.socket().native_handle();
  EXPECT_EQ(c.Get("/").result_int(), 200);
  EXPECT_EQ(inheritable.get_future().get(), std::vector<int>{});
}

TEST(ServerTest, AListenerWhoseAcceptFailsForGoodStopsAndSaysSo) {
  std::promise<std::string> failed;
  ServerConfig config;
  config.handler = Echo;
  // A promise can be set once, so a second report of the same failure would throw here.
  config.on_listener_failed = [&](const Error& err) { failed.set_value(err.Text()); };
  auto r = StartWith(std::move(config));
  TestClient before(r.port);
  EXPECT_EQ(before.Get("/").result_int(), 200);
  ASSERT_TRUE(testing::BreakListener(r.port));
  // Blocks until the failure is reported. The text names the listener's address and ends with the
  // system's words for the error.
  EXPECT_EQ(failed.get_future().get(),
            "accept tcp 127.0.0.1:" + std::to_string(r.port) + ": Invalid argument");
  // The connection accepted before goes on.
  EXPECT_EQ(before.Get("/").result_int(), 200);
}

TEST(ServerTest, AConnectionTheSystemRefusesCostsNothing) {
  for (int error : {EPERM, ENOSR, ESOCKTNOSUPPORT, EPROTONOSUPPORT, ECONNRESET}) {
    const std::string text = std::strerror(error);
    SCOPED_TRACE(text);
    // Made anew for each error and before the server, so the log read below belongs to this round.
    testing::DatedLines lines;
    // The first two connections are refused as the system refuses one it took off the queue (a
    // firewall rule, a protocol it lacks, a reset): gone, and the accept fails with `error`.
    std::atomic<int> to_refuse = 2;
    std::atomic<bool> failed = false;
    ServerConfig config = Serving(Echo);
    // Stands in for the server's own accept, and like it must return a descriptor or -1 with errno
    // set.
    config.accept_connection = [&](int listening) {
      const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
      // fetch_sub returns the value before the subtraction: the calls see 2, then 1, and refuse;
      // the third sees 0 and hands its connection over. A failed accept returns first, with its
      // own errno and without using up a refusal.
      if (fd < 0 || to_refuse.fetch_sub(1) <= 0) return fd;
      ::close(fd);
      // Set after the close, which could itself change errno.
      errno = error;
      return -1;
    };
    config.on_listener_failed = [&](const Error&) { failed = true; };
    auto r = StartWith(std::move(config));
    for (int i = 0; i < 2; ++i) {
      // The connect succeeds because the kernel completes it; the refusal shows up as a close
      // afterwards.
      TestClient refused(r.port);
      EXPECT_TRUE(refused.ClosedByServer());
    }
    TestClient served(r.port);
    EXPECT_EQ(served.Get("/").result_int(), 200);
    // Losing single connections must not be taken for a listener that has failed for good.
    EXPECT_FALSE(failed);
    // Each kind of refusal is logged once.
    const std::string line = "Accepting a connection on tcp 127.0.0.1:" + std::to_string(r.port) +
                             " failed: " + text + ".";
    const std::string log = lines.Text();
    std::size_t logged = 0;
    // Searches on from one past each match, so repeated lines are counted. Two refusals with the
    // same error must leave a single line.
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++logged;
    EXPECT_EQ(logged, 1u) << log;
  }
}

}  // namespace
}  // namespace peldor::base::http
