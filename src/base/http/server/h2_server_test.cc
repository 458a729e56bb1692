/*
 * Runs a real server on loopback ports and checks its HTTP/2 side from the client's end. H2Client
 * makes whole calls, while H2Wire sends and reads single frames where a test needs bytes a proper
 * client would not send. Handlers run on the server's threads, so tests fix the order of events
 * with the fixture's gate, counter and set of paths. Start builds a new server each time, and
 * several tests call it once per case. Where a test destroys the server itself, that waits for its
 * handlers, after which what they recorded is final.
 */
#include <gtest/gtest.h>
#include <nghttp2/nghttp2.h>

#include <atomic>
#include <boost/asio.hpp>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "base/http/server/server.h"
#include "testing/gate.h"
#include "testing/h2_client.h"
#include "testing/tls_ca.h"

namespace peldor::base::http {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::H2Call;
using testing::H2Client;
using testing::H2Reply;
using testing::H2Wire;

// Counts what has happened until a test waits for a number of it.
class Count {
 public:
  // The lock is let go before the notification, so a woken waiter does not at once block on mu_
  // again.
  void Add() {
    {
      std::lock_guard lock(mu_);
      ++n_;
    }
    cv_.notify_all();
  }
  // The condition is checked before sleeping, so an Add that came before the call is not missed.
  // It blocks the calling thread, so whatever leads to the count must already be on its way.
  void AwaitAtLeast(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return n_ >= n; });
  }
  // Does not wait, so it suits the conditions given to RunUntil, which are asked again while the
  // client goes on with its connection.
  int Now() {
    std::lock_guard lock(mu_);
    return n_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int n_ = 0;
};

// The paths whose handler has run.
class Ran {
 public:
  // Called from handler threads while the test may be reading, hence the lock. A path added twice
  // is kept once, and nothing removes paths, so they build up over the cases of a test.
  void Add(const std::string& path) {
    std::lock_guard lock(mu_);
    paths_.insert(path);
  }
  bool Has(const std::string& path) {
    std::lock_guard lock(mu_);
    return paths_.contains(path);
  }

 private:
  std::mutex mu_;
  std::set<std::string> paths_;
};

// What the server sent on a connection, frame by frame, until it closed the connection.
struct Outcomes {
  std::map<std::int32_t, int> status;           // per stream, from its answer's head
  std::map<std::int32_t, std::uint32_t> reset;  // per stream, the code of its RST_STREAM
  std::optional<std::pair<std::int32_t, std::uint32_t>> goaway;  // last stream id, code
  bool ended = false;

  // Refused: reset with REFUSED_STREAM, or above the last stream id of the GOAWAY, which the
  // client may send again as never processed.
  bool Refused(std::int32_t id) const {
    // With a GOAWAY naming stream 1 as the last, stream 3 is refused even without a reset of its
    // own, while stream 1 is not.
    if (auto it = reset.find(id); it != reset.end() && it->second == NGHTTP2_REFUSED_STREAM) {
      return true;
    }
    return goaway && id > goaway->first;
  }
  // A head followed by a reset does not count: such an answer was cut short.
  bool Answered(std::int32_t id) const { return status.contains(id) && !reset.contains(id); }
};

// The error code a RST_STREAM frame carries.
std::uint32_t ErrorCode(std::string_view payload) {
  // A payload too short to hold a code gives 0 instead of a read past its end. Otherwise the four
  // bytes are read high byte first, so 0, 0, 0, 7 gives 7.
  if (payload.size() < 4) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// Reads until the wire has no further frame. A later GOAWAY replaces an earlier one, so the result
// holds the last word on which streams were taken. Whether the connection really ended is kept
// apart in `ended`, which callers must check before they draw conclusions from a missing answer.
Outcomes ReadUntilEnd(testing::H2Wire& wire) {
  Outcomes out;
  while (std::optional<testing::H2Wire::Frame> frame = wire.Next()) {
    switch (frame->type) {
      case NGHTTP2_HEADERS:
        // A stream may have more than one block of fields, trailers for one; a block without
        // ":status" leaves the recorded status alone.
        for (const auto& [name, value] : wire.Fields(*frame)) {
          if (name == ":status") out.status[frame->stream] = std::stoi(value);
        }
        break;
      case NGHTTP2_RST_STREAM:
        out.reset[frame->stream] = ErrorCode(frame->payload);
        break;
      case NGHTTP2_GOAWAY:
        out.goaway = testing::H2Wire::GoAwayOf(*frame);
        break;
      default:
        break;
    }
  }
  out.ended = wire.ended();
  return out;
}

// Holds the server and what its handlers share with the test. A handler may capture these members
// by reference because they outlive the server: members are destroyed in reverse order of
// declaration, and server_ comes after them. A second Start replaces the server and both ports, so
// clients made before it talk to the old one.
class H2ServerTest : public ::testing::Test {
 protected:
  // A test that fails while handlers wait at the gate lets them go, so the server can end.
  void TearDown() override { gate_.Open(); }

  // Serves `handler` on a TLS listener (and, with `plain`, on a plain one beside it).
  void Start(Handler handler, bool may_block = true,
             const std::function<void(ListenerConfig&)>& tune = nullptr,
             const std::function<void(ServerConfig&)>& tune_server = nullptr) {
    ServerConfig config;
    config.handler = std::move(handler);
    config.handler_may_block = may_block;
    // Runs after the handler and its blocking mode are set, so a test's changes win over the
    // arguments above.
    if (tune_server) tune_server(config);
    server_ = NewServer(std::move(config));
    ListenerConfig tls;
    tls.host = "127.0.0.1";
    tls.tls = TlsSettings{leaf_.cert_path, leaf_.key_path, ""};
    if (tune) tune(tls);
    auto [bound, err] = server_->Listen(tls);
    ASSERT_FALSE(err) << ErrorString(err);
    // The configuration names no port, so the one to connect to is known only once Listen has
    // bound it.
    port_ = bound.port;
    ListenerConfig plain;
    plain.host = "127.0.0.1";
    auto [plain_bound, plain_err] = server_->Listen(plain);
    ASSERT_FALSE(plain_err) << ErrorString(plain_err);
    plain_port_ = plain_bound.port;
  }

  // A new connection answers a request over HTTP/2.
  void ExpectServed() {
    // Opens a connection of its own, so it shows the server still works after another connection
    // was ended. The handler must answer "/other" without waiting: a test that holds handlers at
    // the gate opens it first.
    H2Client other(port_, ca_.CertPath());
    EXPECT_EQ(other.Call({.path = "/other"}).status, 200);
  }

  // Must stay ahead of leaf_, which is issued from it during construction.
  testing::TestCa ca_;
  testing::IssuedCert leaf_ = ca_.Issue();
  // What the handlers wait at and count; the server, declared after them, goes first.
  Gate gate_;
  Count started_;
  Ran ran_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
  int plain_port_ = 0;
};

// Each stream of `ids` was either answered or refused, never both, and a refused stream's
// handler never ran (its path is "/" and its id).
void ExpectAnsweredOrRefusedUnrun(const Outcomes& out, const std::vector<std::int32_t>& ids,
                                  Ran& ran) {
  // Comparing two booleans for inequality demands exactly one of them, so a stream with neither an
  // answer nor a refusal fails too. The handlers must have returned before this runs, or a late
  // one could still add its path after the check.
  for (std::int32_t id : ids) {
    const std::string path = "/" + std::to_string(id);
    EXPECT_NE(out.Answered(id), out.Refused(id)) << "stream " << id;
    if (out.Refused(id)) {
      EXPECT_FALSE(ran.Has(path)) << "refused stream " << id << " ran";
    } else if (out.Answered(id)) {
      EXPECT_TRUE(ran.Has(path)) << "stream " << id;
    }
  }
}

// Sends the request back in the answer's fields, so a test can compare what the handler saw with
// what the client sent. A request without a body gets "hello", whose five bytes the length checks
// rely on. It does not flush, so the length is known when the head goes out.
Handler Mirror() {
  return [](const Context&, const Request& r, ResponseWriter& w) {
    w.header().Set("X-Method", r.method);
    w.header().Set("X-Path", r.path);
    w.header().Set("X-Query", r.query);
    w.header().Set("X-Host", r.header.Get("Host"));
    w.header().Set("X-Token", r.header.Get("X-Token"));
    w.header().Set("X-Tls", r.tls ? "yes" : "no");
    std::ignore = w.Write(r.body.empty() ? "hello" : r.body);
  };
}

// The second and third cases offer the same two protocols in opposite order and expect the same
// choice, which shows that the client's order has no say. HTTP/2 is chosen here only when it is
// offered alone.
TEST_F(H2ServerTest, TheServersOrderOfProtocolsDecides) {
  Start(Mirror());
  struct Case {
    std::vector<std::string> offered;
    std::string chosen;
  } cases[] = {
      {{"h2"}, "h2"},
      {{"http/1.1", "h2"}, "http/1.1"},
      {{"h2", "http/1.1"}, "http/1.1"},
      {{"http/1.1"}, "http/1.1"},
  };
  for (const Case& c : cases) {
    testing::TlsLink link(port_, ca_.CertPath(), c.offered);
    EXPECT_EQ(link.error(), "");
    EXPECT_EQ(link.protocol(), c.chosen) << c.offered.front();
  }
}

// The check is made with a bare socket because no protocol is negotiated without TLS: the server
// sees the first bytes and nothing else.
TEST_F(H2ServerTest, PlainListenersSpeakHttp11Only) {
  Start(Mirror());
  // HTTP/2's preface sent straight away (prior knowledge) is no HTTP/1.1 request.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  socket.connect(
      {boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(plain_port_)});
  boost::asio::write(socket, boost::asio::buffer(H2Wire::Preface()));
  std::string answer(64, '\0');
  boost::system::error_code ec;
  // Cut to the bytes that arrived. A failed read gives 0, so the answer is empty and the check
  // below fails instead of an exception being thrown.
  answer.resize(socket.read_some(boost::asio::buffer(answer), ec));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
}

TEST_F(H2ServerTest, RequestsReachTheHandlerAsOverHttp11) {
  // Both ways of running a handler are tried, on a handler thread when it may block and at once
  // when it may not, since the request and the answer take different paths through the server.
  for (bool may_block : {true, false}) {
    Start(Mirror(), may_block);
    H2Client client(port_, ca_.CertPath());
    H2Reply get = client.Call({.path = "/a/b?x=1&y=2", .header = {{"x-token", "t1"}}});
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "hello");
    EXPECT_EQ(get.Header("x-method"), "GET");
    EXPECT_EQ(get.Header("x-path"), "/a/b");
    EXPECT_EQ(get.Header("x-query"), "x=1&y=2");
    EXPECT_EQ(get.Header("x-host"), "localhost");
    EXPECT_EQ(get.Header("x-token"), "t1");
    EXPECT_EQ(get.Header("x-tls"), "yes");
    EXPECT_EQ(get.Header("content-length"), "5");
    EXPECT_EQ(get.Header("content-type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(get.Header("date").empty());

    // 70,000 bytes are more than the 65,535 of a first window, so the upload and its echo can each
    // finish only if room is given again along the way.
    H2Reply post = client.Call({.method = "POST", .path = "/p", .body = std::string(70000, 'b')});
    EXPECT_EQ(post.status, 200);
    EXPECT_EQ(post.body, std::string(70000, 'b'));

    // The handler writes "hello" here too; the body is dropped but its length of 5 is still
    // announced.
    H2Reply head = client.Call({.method = "HEAD", .path = "/h"});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.Header("content-length"), "5");
  }
}

// Proves that streams do not queue behind each other: if they did, the call to "/fast" would wait
// for a handler that is released only after it.
TEST_F(H2ServerTest, StreamsOfOneConnectionRunSideBySide) {
  Start([&](const Context&, const Request& r, ResponseWriter& w) {
    if (r.path == "/slow") {
      started_.Add();
      gate_.Wait();
    }
    std::ignore = w.Write(r.path);
  });
  H2Client client(port_, ca_.CertPath());
  const std::int32_t slow = client.Submit({.path = "/slow"});
  // The fast stream is answered while the slow one's handler is held.
  EXPECT_EQ(client.Call({.path = "/fast"}).body, "/fast");
  // The fast answer does not prove that the slow handler has begun. Waiting for it makes sure the
  // next check looks at a stream whose handler is really held.
  started_.AwaitAtLeast(1);
  EXPECT_FALSE(client.Seen(slow).ended);
  gate_.Open();
  EXPECT_EQ(client.Wait(slow).body, "/slow");
}

// The handler and the client take turns, so a server that gathered several flushes before sending
// would leave both waiting for each other instead of passing by luck.
TEST_F(H2ServerTest, StreamedFramesArriveOneByOne) {
  // The handler writes its next frame only once the client has seen the last one.
  std::mutex mu;
  std::condition_variable cv;
  int seen = 0;
  Start([&](const Context&, const Request&, ResponseWriter& w) {
    w.header().Set("Content-Type", "application/vnd.tuvora.dwix.stream.json");
    for (int i = 0; i < 3; ++i) {
      std::ignore = w.Write("{\"frame\":" + std::to_string(i) + "}\n");
      // Flush returns an error, so false means the frame was passed on. A failed assertion leaves
      // the handler here, not the test.
      ASSERT_FALSE(w.Flush());
      std::unique_lock lock(mu);
      // Frame 0 needs seen to be 1, frame 1 needs 2. The last frame is waited for as well, so it
      // has arrived before the stream is ended.
      cv.wait(lock, [&] { return seen > i; });
    }
  });
  H2Client client(port_, ca_.CertPath());
  std::vector<std::string> frames;
  // Runs for each piece of data as it arrives, and is what lets the handler go on. The pieces are
  // kept apart so that the comparison below also checks where they were divided.
  H2Reply reply = client.Wait(client.Submit({.path = "/stream"}), [&](std::string_view data) {
    frames.emplace_back(data);
    {
      std::lock_guard lock(mu);
      ++seen;
    }
    cv.notify_all();
  });
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("content-type"), "application/vnd.tuvora.dwix.stream.json");
  // The head went out with the first flush, when the length of the whole was not yet known.
  EXPECT_EQ(reply.Header("content-length"), "");
  EXPECT_EQ(frames,
            (std::vector<std::string>{"{\"frame\":0}\n", "{\"frame\":1}\n", "{\"frame\":2}\n"}));
}

// Checks both sides of flow control: a client that gives no more room stops the handler of that
// stream, and the connection goes on serving others meanwhile.
TEST_F(H2ServerTest, AClientThatStopsReadingHoldsOnlyItsOwnStream) {
  // 200 chunks of 4,096 bytes make 819,200, far more than a window, so the handler cannot finish
  // while the client holds the stream.
  constexpr int kChunks = 200;
  constexpr std::size_t kChunk = 4096;
  Count flushed;
  Start([&](const Context&, const Request& r, ResponseWriter& w) {
    if (r.path != "/big") {
      std::ignore = w.Write("small");
      return;
    }
    for (int i = 0; i < kChunks; ++i) {
      std::ignore = w.Write(std::string(kChunk, 'x'));
      // An error means the stream is gone, so the handler stops writing.
      if (w.Flush()) return;
      flushed.Add();
    }
  });
  H2Client client(port_, ca_.CertPath());
  const std::int32_t big = client.Submit({.path = "/big"});
  // Keeps the client from giving room back for what it receives on this stream, until it is let go
  // below.
  client.Hold(big, true);
  // The stream's window (64 KiB) fills; its handler then waits in Flush.
  ASSERT_TRUE(client.RunUntil([&] { return client.Seen(big).body.size() >= 65535; }));
  EXPECT_EQ(client.Call({.path = "/small"}).body, "small");
  // One chunk waits for room; nothing more was taken from the handler.
  EXPECT_LE(flushed.Now(), static_cast<int>(65535 / kChunk) + 1);
  client.Hold(big, false);
  H2Reply reply = client.Wait(big);
  EXPECT_EQ(reply.status, 200);
  // Nothing was lost or sent twice over the pause.
  EXPECT_EQ(reply.body.size(), kChunks * kChunk);
}

// Each refusal must be an answer on its own stream, with the connection left in order.
TEST_F(H2ServerTest, LimitsAnswerOnTheirStreamAndTheConnectionGoesOn) {
  Start(Mirror(), true, [](ListenerConfig& cfg) {
    // Small limits keep the cases short: 5,000 bytes of one field pass 4,096, and a body of 1,500
    // passes 1,000.
    cfg.max_header_bytes = 4096;
    cfg.max_body_bytes = 1000;
  });
  // One client makes the calls of every case in turn, so each case also shows that the refusal
  // before it did no harm. The last one, within the limits, shows this for the refusals as a
  // whole.
  H2Client client(port_, ca_.CertPath());
  struct Case {
    const char* name;
    H2Call call;
    int status;
    std::string body;
  } cases[] = {
      {"header block over the limit",
       {.header = {{"x-big", std::string(5000, 'h')}}},
       431,
       "431 Request Header Fields Too Large"},
      {"body over the limit",
       {.method = "POST", .body = std::string(1500, 'b')},
       413,
       "413 Request Entity Too Large"},
      {"declared length over the limit",
       {.method = "POST", .header = {{"content-length", "5000"}}, .body = std::string(5000, 'b')},
       413,
       "413 Request Entity Too Large"},
      {"within the limits", {.method = "POST", .body = "fine"}, 200, "fine"},
  };
  for (const Case& c : cases) {
    H2Reply reply = client.Call(c.call);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
  }
  EXPECT_FALSE(client.connection_ended());
  EXPECT_FALSE(client.goaway());
  ExpectServed();
}

// What the client sees depends on whether the head has been sent. Before that a throw can still
// become a 500; afterwards the status is out and the stream can only be reset. An abort resets it
// in either case.
TEST_F(H2ServerTest, AFailedAnswerEndsItsStreamAlone) {
  for (bool may_block : {true, false}) {
    Start(
        [](const Context&, const Request& r, ResponseWriter& w) {
          if (r.path == "/throws") throw std::runtime_error("handler failed");
          if (r.path == "/throws-while-streaming") {
            std::ignore = w.Write("part");
            std::ignore = w.Flush();
            throw std::runtime_error("handler failed");
          }
          if (r.path == "/aborts") {
            // Not flushed, so it is still held back when Abort is called, and the client gets a
            // reset without it.
            std::ignore = w.Write("never sent");
            w.Abort();
            return;
          }
          if (r.path == "/aborts-while-streaming") {
            std::ignore = w.Write("part");
            std::ignore = w.Flush();
            w.Abort();
            return;
          }
          std::ignore = w.Write("ok");
        },
        may_block);
    H2Client client(port_, ca_.CertPath());
    H2Reply thrown = client.Call({.path = "/throws"});
    EXPECT_EQ(thrown.status, 500);
    EXPECT_EQ(thrown.body, "Internal Server Error\n");
    for (const char* path : {"/throws-while-streaming", "/aborts", "/aborts-while-streaming"}) {
      H2Reply cut = client.Call({.path = path});
      ASSERT_TRUE(cut.reset) << path;
      EXPECT_EQ(*cut.reset, static_cast<std::uint32_t>(NGHTTP2_INTERNAL_ERROR)) << path;
      // What was flushed before the failure must reach the client ahead of the reset.
      if (std::string_view(path).ends_with("streaming")) {
        EXPECT_EQ(cut.body, "part") << path;
      }
    }
    // Made on the connection that has just seen all four failures.
    EXPECT_EQ(client.Call({.path = "/fine"}).body, "ok");
    EXPECT_FALSE(client.goaway());
  }
}

// A handler that waits on its context has to learn that its client lost interest, and why.
TEST_F(H2ServerTest, AResetStreamCancelsItsRequestContext) {
  // Carries the cause from the handler's thread to the test. A promise takes one value only, so
  // "/wait" may be requested once.
  std::promise<std::string> cause;
  Start([&](const Context& ctx, const Request& r, ResponseWriter& w) {
    if (r.path == "/wait") {
      started_.Add();
      ctx.Wait();
      cause.set_value(ctx.Cause().Text());
      return;
    }
    std::ignore = w.Write("ok");
  });
  H2Client client(port_, ca_.CertPath());
  const std::int32_t waiting = client.Submit({.path = "/wait"});
  // The handler must be running before the reset. A stream reset earlier runs no handler, and the
  // future below would then wait forever.
  ASSERT_TRUE(client.RunUntil([&] { return started_.Now() == 1; }));
  client.Reset(waiting);
  // Code 8 is CANCEL, which the client's reset carries. The cause names it, so it can be told
  // apart from a lost connection.
  EXPECT_EQ(cause.get_future().get(), "http2: stream reset, code 8");
  EXPECT_EQ(client.Call({.path = "/next"}).body, "ok");
}

// Here the whole connection goes, not one stream, and the cause must say so.
TEST_F(H2ServerTest, AClientThatGoesAwayCancelsItsRequests) {
  std::promise<std::string> cause;
  Start([&](const Context& ctx, const Request&, ResponseWriter&) {
    started_.Add();
    ctx.Wait();
    cause.set_value(ctx.Cause().Text());
  });
  {
    // The client lives in this block alone: leaving it drops the connection while the handler is
    // still waiting on its context.
    H2Client client(port_, ca_.CertPath());
    client.Submit({.path = "/wait"});
    ASSERT_TRUE(client.RunUntil([&] { return started_.Now() == 1; }));
  }
  EXPECT_EQ(cause.get_future().get(), "client disconnected");
}

// The order is fixed step by step: the handler runs, the shutdown begins, the client sees the
// GOAWAY, and only then may the handler finish. The stream is therefore surely open when the
// GOAWAY arrives.
TEST_F(H2ServerTest, GracefulShutdownSendsGoAwayAndLetsStreamsFinish) {
  Start([&](const Context&, const Request&, ResponseWriter& w) {
    started_.Add();
    gate_.Wait();
    std::ignore = w.Write("finished");
  });
  H2Client client(port_, ca_.CertPath());
  const std::int32_t in_flight = client.Submit({.path = "/work"});
  ASSERT_TRUE(client.RunUntil([&] { return started_.Now() == 1; }));
  // Shutdown waits for the open stream, which cannot end until this thread opens the gate, so it
  // has to run on another thread.
  auto stopped = std::async(std::launch::async, [&] { return server_->Shutdown(30s); });
  ASSERT_TRUE(client.RunUntil([&] { return client.goaway().has_value(); }));
  EXPECT_EQ(*client.goaway(), static_cast<std::uint32_t>(NGHTTP2_NO_ERROR));
  gate_.Open();
  H2Reply reply = client.Wait(in_flight);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "finished");
  // No error: the stream ended within the 30 seconds, so nothing had to be cut off.
  EXPECT_FALSE(stopped.get());
}

// Covers two time-outs on one connection: the write time-out ends a single stream, the idle one
// ends the connection.
TEST_F(H2ServerTest, TimeOutsResetTheStreamOrCloseTheConnection) {
  Start(
      [&](const Context&, const Request& r, ResponseWriter& w) {
        if (r.path == "/big") {
          // 100 chunks of 4,096 bytes are 409,600, so the window fills long before the loop ends
          // and Flush has to wait for room the client does not give.
          for (int i = 0; i < 100; ++i) {
            std::ignore = w.Write(std::string(4096, 'x'));
            if (w.Flush()) {
              // Its stream was reset; the handler ends only after the next stream has closed.
              gate_.Wait();
              return;
            }
          }
        }
        std::ignore = w.Write("small");
      },
      true,
      [](ListenerConfig& cfg) {
        cfg.write_timeout = 1s;
        cfg.idle_timeout = 1s;
      });
  H2Client client(port_, ca_.CertPath());
  // An answer its client does not take within the write time-out: that stream is reset.
  const std::int32_t big = client.Submit({.path = "/big"});
  client.Hold(big, true);
  H2Reply reply = client.Wait(big);
  ASSERT_TRUE(reply.reset);
  EXPECT_EQ(*reply.reset, static_cast<std::uint32_t>(NGHTTP2_INTERNAL_ERROR));
  // Answered while the handler of the reset stream is still at the gate, so neither the reset nor
  // that handler blocks the connection.
  EXPECT_EQ(client.Call({.path = "/small"}).body, "small");
  // With no stream open for the idle time-out, counted from the end of the last handler, the
  // connection closes.
  gate_.Open();
  // Closing for idleness is an orderly end, hence the GOAWAY without an error below.
  ASSERT_TRUE(client.AwaitEnd());
  EXPECT_EQ(client.goaway(), static_cast<std::uint32_t>(NGHTTP2_NO_ERROR));
}

// The time-out belongs to the one stream that is late: its neighbour on the same connection must
// be answered.
TEST_F(H2ServerTest, ARequestThatDoesNotArriveWithinTheReadTimeOutIsReset) {
  Start(Mirror(), true, [](ListenerConfig& cfg) { cfg.read_timeout = 1s; });
  H2Wire wire(port_, ca_.CertPath());
  // Stream 1 announces a body that never comes; stream 3 is whole.
  std::string headers = wire.Get(1, "/slow");
  // Byte 4 of a frame is its flags, after three bytes of length and one of type. Setting
  // END_HEADERS alone removes END_STREAM, so the server takes the request as having a body still
  // to come.
  headers[4] = NGHTTP2_FLAG_END_HEADERS;
  ASSERT_TRUE(wire.Send(H2Wire::Preface() + headers + wire.Get(3, "/whole")));
  std::optional<H2Wire::Frame> reset;
  bool answered = false;
  // The answer to stream 3 and the reset of stream 1 may come in either order, so the loop runs
  // until it has seen both. A connection that ends early fails the assertion instead of looping
  // on.
  while (!reset || !answered) {
    std::optional<H2Wire::Frame> frame = wire.Next();
    ASSERT_TRUE(frame);
    if (frame->type == NGHTTP2_RST_STREAM) reset = frame;
    if (frame->type == NGHTTP2_DATA && frame->stream == 3) answered = true;
  }
  EXPECT_EQ(reset->stream, 1);
  // The length is given because the text begins with zero bytes, at which a plain literal would
  // end.
  EXPECT_EQ(reset->payload, std::string("\0\0\0\x08", 4));  // CANCEL
}

// HTTP/2 has no "Connection: close" field, so a listener without keep-alive has to say it with a
// GOAWAY after the first stream.
TEST_F(H2ServerTest, WithoutKeepAliveTheConnectionServesOneStream) {
  Start(Mirror(), true, [](ListenerConfig& cfg) { cfg.keep_alive = false; });
  H2Client client(port_, ca_.CertPath());
  EXPECT_EQ(client.Call({.path = "/one"}).body, "hello");
  // The client does not close the connection itself; the end must come from the server.
  ASSERT_TRUE(client.AwaitEnd());
  EXPECT_EQ(client.goaway(), static_cast<std::uint32_t>(NGHTTP2_NO_ERROR));
}

// Each case breaks the protocol at another layer: the preface, the use of stream 0, the numbering
// of streams and the compression of fields. Such errors concern the whole connection, so a GOAWAY
// with the fitting code is expected and not a reset.
TEST_F(H2ServerTest, BadInputEndsThatConnectionAlone) {
  Start(Mirror());
  struct Case {
    const char* name;
    // A function, since the bytes may have to be built with the wire they are sent on.
    std::function<std::string(H2Wire&)> bytes;
    std::uint32_t code;
  } cases[] = {
      {"a wrong preface",
       [](H2Wire&) { return std::string("PRI * HTTP/1.1\r\n\r\nSM\r\n\r\n") + std::string(9, 0); },
       NGHTTP2_PROTOCOL_ERROR},
      {"DATA on the connection's stream",
       [](H2Wire&) { return H2Wire::Preface() + H2Wire::Encode(NGHTTP2_DATA, 0, 0, "abc"); },
       NGHTTP2_PROTOCOL_ERROR},
      {"HEADERS on an even stream", [](H2Wire& w) { return H2Wire::Preface() + w.Get(2, "/"); },
       NGHTTP2_PROTOCOL_ERROR},
      {"a header block that does not decode",
       [](H2Wire&) {
         // The flags mark the block as complete, so the server has to decode it straight away
         // instead of waiting for more.
         return H2Wire::Preface() +
                H2Wire::Encode(NGHTTP2_HEADERS, NGHTTP2_FLAG_END_HEADERS | NGHTTP2_FLAG_END_STREAM,
                               1, "\xff\xff\xff\xff\x7f");
       },
       NGHTTP2_COMPRESSION_ERROR},
  };
  for (const Case& c : cases) {
    H2Wire wire(port_, ca_.CertPath());
    ASSERT_TRUE(wire.Send(c.bytes(wire))) << c.name;
    EXPECT_EQ(wire.AwaitGoAway(), c.code) << c.name;
    // The connection ends after it, with nothing more sent.
    std::vector<H2Wire::Frame> after;
    EXPECT_TRUE(wire.AwaitEnd(&after)) << c.name;
    EXPECT_TRUE(after.empty()) << c.name;
    // Checked after each case, so a failure points at the input that harmed the server.
    ExpectServed();
  }
}

// The same excess is treated in two ways, depending on whether the client can have known the
// limit. Before it acknowledges the SETTINGS, the extra stream is refused; afterwards it has
// broken a rule it accepted.
TEST_F(H2ServerTest, StreamsBeyondTheConcurrentLimitAreRefusedOrEndTheConnection) {
  Start([&](const Context&, const Request&, ResponseWriter& w) {
    started_.Add();
    gate_.Wait();
    std::ignore = w.Write("ok");
  });
  auto open_streams = [](H2Wire& wire) {
    std::string opens;
    // Client streams have odd numbers: 1, 3 and so on. The 101st is 1 + 2 * 100 = 201, the one
    // that must be refused.
    for (int i = 0; i < 101; ++i) opens += wire.Get(1 + 2 * i, "/held");
    return wire.Send(opens);
  };
  // A client that opens its streams before it has taken the server's SETTINGS loses the one
  // beyond the limit alone.
  H2Wire early(port_, ca_.CertPath());
  ASSERT_TRUE(early.Send(H2Wire::Preface()));
  ASSERT_TRUE(open_streams(early));
  // Other frames, such as the server's SETTINGS, are passed over. Waiting for a GOAWAY as well
  // means that a connection ended by mistake is reported by the type check below.
  std::optional<H2Wire::Frame> frame = early.NextOf({NGHTTP2_RST_STREAM, NGHTTP2_GOAWAY});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, NGHTTP2_RST_STREAM);
  EXPECT_EQ(frame->stream, 201);
  EXPECT_EQ(frame->payload, std::string("\0\0\0\x07", 4));  // REFUSED_STREAM

  // One that has acknowledged the limit and goes past it breaks the protocol.
  H2Wire late(port_, ca_.CertPath());
  ASSERT_TRUE(late.Send(H2Wire::Preface()));
  // The server's SETTINGS must be its first frame, and must have been read before they are
  // acknowledged.
  std::optional<H2Wire::Frame> settings = late.Next();
  ASSERT_TRUE(settings);
  ASSERT_EQ(settings->type, NGHTTP2_SETTINGS);
  // From this frame on the limit binds the client. It is sent ahead of the streams, so the server
  // reads it first.
  ASSERT_TRUE(late.Send(H2Wire::Encode(NGHTTP2_SETTINGS, NGHTTP2_FLAG_ACK, 0, "")));
  ASSERT_TRUE(open_streams(late));
  EXPECT_EQ(late.AwaitGoAway(), static_cast<std::uint32_t>(NGHTTP2_PROTOCOL_ERROR));
  // Its connection ends once the handlers it started have returned.
  gate_.Open();
  EXPECT_TRUE(late.AwaitEnd());
  ExpectServed();
}

// Opening streams and cancelling them at once costs a client little, and since a cancelled stream
// leaves the protocol's count, the limit on open streams does not stop it. The server has to
// notice the pace of the resets.
TEST_F(H2ServerTest, AResetFloodEndsTheConnectionWithEnhanceYourCalm) {
  // Ends only when its context is cancelled, so each handler that does start relies on its
  // stream's reset or the connection's end.
  Start([&](const Context& ctx, const Request&, ResponseWriter&) { ctx.Wait(); });
  H2Wire wire(port_, ca_.CertPath());
  std::string flood = H2Wire::Preface();
  // 400 pairs go out in one write, so the server finds each reset right behind its request.
  for (int i = 0; i < 400; ++i) {
    flood += wire.Get(1 + 2 * i, "/");
    flood += H2Wire::RstStream(1 + 2 * i, NGHTTP2_CANCEL);
  }
  ASSERT_TRUE(wire.Send(flood));
  EXPECT_EQ(wire.AwaitGoAway(), static_cast<std::uint32_t>(NGHTTP2_ENHANCE_YOUR_CALM));
  // Destroying the server waits for its handlers, so the test ends only if those that started were
  // cancelled.
  server_.reset();
}

// A client may send a refused request again, so a handler that ran for one would do its work
// twice. Which of the later streams are served depends on timing. The test therefore asks not for
// a fixed result but that what the client was told agrees with what ran.
TEST_F(H2ServerTest, WithoutKeepAliveNoStreamPastTheGoAwayRuns) {
  for (bool may_block : {true, false}) {
    Start(
        [&](const Context&, const Request& r, ResponseWriter& w) {
          ran_.Add(r.path);
          std::ignore = w.Write("ok");
        },
        may_block, [](ListenerConfig& cfg) { cfg.keep_alive = false; });
    H2Wire wire(port_, ca_.CertPath());
    // Three streams in one write: the first is served, and the GOAWAY it brings may come after
    // the others have arrived.
    std::string streams = H2Wire::Preface();
    for (int id : {1, 3, 5}) streams += wire.Get(id, "/" + std::to_string(id));
    ASSERT_TRUE(wire.Send(streams));
    // Reads to the very end, since refusals may come after the GOAWAY.
    const Outcomes out = ReadUntilEnd(wire);
    ASSERT_TRUE(out.ended);
    ASSERT_TRUE(out.goaway);
    EXPECT_EQ(out.goaway->second, static_cast<std::uint32_t>(NGHTTP2_NO_ERROR));
    EXPECT_EQ(out.status.at(1), 200);
    // The server has ended with the connection: every handler it ran has returned.
    ExpectAnsweredOrRefusedUnrun(out, {1, 3, 5}, ran_);
    // Ends this pass's server before the next one is started in the other handler mode.
    server_.reset();
  }
}

// The protocol stops counting a stream once it is reset, but its handler still takes up a thread.
// If such handlers did not count, a client could start far more than 100 by resetting its streams
// again and again.
TEST_F(H2ServerTest, AStreamCountsUntilItsHandlerHasEnded) {
  Start(
      [&](const Context&, const Request& r, ResponseWriter& w) {
        ran_.Add(r.path);
        if (r.path.starts_with("/held")) {
          started_.Add();
          gate_.Wait();
        }
        std::ignore = w.Write("ok");
      },
      true, nullptr, [](ServerConfig& cfg) { cfg.handler_threads = 128; });
  H2Client client(port_, ca_.CertPath());
  std::vector<std::int32_t> held;
  for (int i = 0; i < 100; ++i)
    held.push_back(client.Submit({.path = "/held" + std::to_string(i)}));
  ASSERT_TRUE(client.RunUntil([&] { return started_.Now() == 100; }));
  // The client resets a stream whose handler goes on: it still counts, and a new stream is
  // refused.
  client.Reset(held.front());
  // By the protocol's count this is the 100th open stream and allowed. With the reset stream's
  // handler it is the 101st, and is refused.
  H2Reply extra = client.Call({.path = "/extra"});
  ASSERT_TRUE(extra.reset);
  EXPECT_EQ(*extra.reset, static_cast<std::uint32_t>(NGHTTP2_REFUSED_STREAM));
  // The refusal promises that the request was not processed.
  EXPECT_FALSE(ran_.Has("/extra"));
  gate_.Open();
  // Starts at 1 because stream 0 of the list was reset and has no answer.
  for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(client.Wait(held[i]).status, 200);
  // The answered streams no longer count.
  EXPECT_EQ(client.Call({.path = "/after"}).status, 200);
  EXPECT_FALSE(client.goaway());
}

// A request can be reset while it waits for a free handler thread. Its job is already queued by
// then, so the check has to happen when the job's turn comes.
TEST_F(H2ServerTest, AStreamResetBeforeItsHandlerStartsRunsNoHandler) {
  Start(
      [&](const Context&, const Request& r, ResponseWriter& w) {
        ran_.Add(r.path);
        if (r.path == "/hold") {
          started_.Add();
          gate_.Wait();
        }
        std::ignore = w.Write("ok");
      },
      false, nullptr,
      [](ServerConfig& cfg) {
        // One handler thread, held by "/hold": "/queued" waits for it, "/sync" runs at once.
        cfg.handler_threads = 1;
        // Decides for each request, overriding the general setting: the two named paths go to the
        // handler thread, and "/sync" does not, so it is answered although that thread is taken.
        cfg.request_may_block = [](const Request& r) {
          return r.path == "/hold" || r.path == "/queued";
        };
      });
  H2Client client(port_, ca_.CertPath());
  const std::int32_t hold = client.Submit({.path = "/hold"});
  // "/hold" must have the thread before "/queued" is sent, or the two could change places.
  ASSERT_TRUE(client.RunUntil([&] { return started_.Now() == 1; }));
  const std::int32_t queued = client.Submit({.path = "/queued"});
  // Each answer shows the server has taken what was sent before it.
  EXPECT_EQ(client.Call({.path = "/sync"}).status, 200);
  client.Reset(queued);
  // Shows that the reset has been taken in before the gate opens. Without this call the queued job
  // might start first and run its handler rightly.
  EXPECT_EQ(client.Call({.path = "/sync"}).status, 200);
  gate_.Open();
  EXPECT_EQ(client.Wait(hold).status, 200);
  // The server's end waits for every job it was given, the reset stream's too.
  server_.reset();
  // Checked only now: before the server's end, a missing path could merely mean that the job had
  // not had its turn.
  EXPECT_FALSE(ran_.Has("/queued"));
}

// Bodies are kept in memory until they are whole, so without a common budget 100 streams of
// 500,000 bytes would hold 50,000,000. The test watches the highest figure reached and also
// demands that every upload is answered, so the bound is not met by leaving streams stuck.
TEST_F(H2ServerTest, AConnectionHoldsAboutOneBodyLimitHoweverManyStreamsSendOne) {
  // 524,288 bytes: room for one whole body of 500,000, but not for two.
  constexpr std::uint64_t kLimit = 512 * 1024;
  constexpr std::size_t kBody = 500 * 1000;
  constexpr int kStreams = 100;
  // Before its body's first bytes are taken in, a stream may send as much as its window.
  constexpr std::uint64_t kStreamWindow = 65535;
  struct Case {
    const char* name;
    int idle;  // the first streams send their bodies only once the others have been answered
  } cases[] = {
      {"every stream sends at once", 0},
      {"the later streams fill their first windows while the earlier ones idle", kStreams / 2},
  };
  for (const Case& c : cases) {
    // The server's callback refers to this variable, so each pass must destroy the server before
    // leaving the loop's body.
    std::atomic<std::uint64_t> peak = 0;
    Start([](const Context&, const Request& r,
             ResponseWriter& w) { std::ignore = w.Write(std::to_string(r.body.size())); },
          true,
          [&](ListenerConfig& cfg) {
            cfg.max_body_bytes = kLimit;
            cfg.on_h2_body_bytes = [&](std::uint64_t held) {
              std::uint64_t seen = peak.load();
              // Raises the peak without a lock. When the exchange fails, `seen` is loaded with the
              // current value, and the loop ends once that is at least as high as `held`.
              while (held > seen && !peak.compare_exchange_weak(seen, held)) {
              }
            };
          });
    H2Client client(port_, ca_.CertPath());
    std::vector<std::int32_t> ids;
    for (int i = 0; i < kStreams; ++i) {
      // An idle stream sends its header and stays open with no body, so it takes part in the
      // sharing while it uses nothing yet.
      const bool idle = i < c.idle;
      ids.push_back(client.Submit({.method = "POST",
                                   .path = "/up",
                                   .body = idle ? "" : std::string(kBody, 'b'),
                                   .stall = idle}));
    }
    auto expect_answered = [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) {
        H2Reply reply = client.Wait(ids[i]);
        ASSERT_EQ(reply.status, 200) << c.name << ", stream " << ids[i];
        EXPECT_EQ(reply.body, std::to_string(kBody)) << c.name << ", stream " << ids[i];
      }
    };
    // The streams that sent at once are awaited first. In the second case these are the last 50,
    // which must finish although the first 50 are still open. Only then do the idle ones send
    // their bodies.
    expect_answered(c.idle, ids.size());
    for (int i = 0; i < c.idle; ++i) client.Finish(ids[i], std::string(kBody, 'b'));
    expect_answered(0, c.idle);
    // At least one whole body was held at some moment, which shows that the callback was really
    // called with the figures.
    EXPECT_GE(peak.load(), kBody) << c.name;
    // 524,288 + 100 * 65,535 = 7,077,788 bytes, about a seventh of what all the bodies would take
    // together.
    EXPECT_LE(peak.load(), kLimit + kStreams * kStreamWindow) << c.name;
    server_.reset();
  }
}

// Sharing a budget must not let one client's slowness stop another upload. A stream that merely
// waits for its client holds no room back. One whose handler is running does, and the upload then
// waits for the server, so its read time-out must not run meanwhile.
TEST_F(H2ServerTest, AnUploadPastItsFirstWindowWaitsForNoOtherStreamsClient) {
  constexpr std::uint64_t kLimit = 256 * 1024;
  // With this much held for a running handler, the next body's first window fills the budget.
  constexpr std::size_t kHeldBody = 200 * 1000;
  // More than one window, so the upload cannot finish without being given further room.
  constexpr std::size_t kUpload = 200 * 1000;
  constexpr std::uint64_t kStreamWindow = 65535;
  struct Case {
    const char* name;
    bool handler_holds;  // else the first stream sends its header and waits for its client
    Duration read_timeout;
  } cases[] = {
      {"behind a stream waiting for its client, no read time-out", false, Duration::zero()},
      {"behind a stream waiting for its client, a read time-out", false, 3s},
      {"behind a handler holding the budget, a read time-out", true, 1s},
  };
  for (const Case& c : cases) {
    std::atomic<std::uint64_t> held = 0;
    Start(
        [&](const Context&, const Request& r, ResponseWriter& w) {
          if (r.path == "/held") {
            started_.Add();
            gate_.Wait();
          }
          std::ignore = w.Write(std::to_string(r.body.size()));
        },
        true,
        [&](ListenerConfig& cfg) {
          cfg.max_body_bytes = kLimit;
          cfg.read_timeout = c.read_timeout;
          // Keeps the latest figure, not the highest, since the test waits for the moment when
          // both bodies are held together.
          cfg.on_h2_body_bytes = [&](std::uint64_t now) { held = now; };
        });
    H2Client client(port_, ca_.CertPath());
    std::int32_t first = 0;
    if (c.handler_holds) {
      first =
          client.Submit({.method = "POST", .path = "/held", .body = std::string(kHeldBody, 'h')});
      // Once the handler runs, its body has arrived whole and counts against the budget.
      ASSERT_TRUE(client.RunUntil([&] { return started_.Now() == 1; })) << c.name;
    } else {
      first = client.Submit({.method = "POST", .path = "/first", .body = "", .stall = true});
    }
    const std::int32_t upload =
        client.Submit({.method = "POST", .path = "/upload", .body = std::string(kUpload, 'u')});
    if (c.handler_holds) {
      // The upload's first window is in and no more room is given while the handler runs, for
      // longer than the read time-out: that time is not the client's.
      ASSERT_TRUE(client.RunUntil([&] { return held.load() >= kHeldBody + kStreamWindow; }))
          << c.name;
      // Twice the time-out: 2 seconds for the 1 second of this case. A time-out wrongly counted
      // against the upload would have fired by then.
      const auto later = std::chrono::steady_clock::now() + 2 * c.read_timeout;
      // Stops early if the upload ends, so a wrong reset shows at once. The result is not used
      // because the check below tells the two endings apart.
      client.RunUntil(
          [&] { return client.Seen(upload).ended || std::chrono::steady_clock::now() >= later; });
      EXPECT_FALSE(client.Seen(upload).ended) << c.name;
      // The handler returns, its body is let go, and the upload gets the room it waited for.
      gate_.Open();
    }
    H2Reply reply = client.Wait(upload);
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(reply.body, std::to_string(kUpload)) << c.name;
    if (c.handler_holds) {
      // Without a read time-out the first stream would stay open for good, so it is awaited only
      // in the other two cases.
      EXPECT_EQ(client.Wait(first).body, std::to_string(kHeldBody)) << c.name;
    } else if (c.read_timeout > Duration::zero()) {
      // The waiting stream still has its own read time-out.
      H2Reply waited = client.Wait(first);
      ASSERT_TRUE(waited.reset) << c.name;
      EXPECT_EQ(*waited.reset, static_cast<std::uint32_t>(NGHTTP2_CANCEL)) << c.name;
    }
    // Before `held` goes out of scope, as the callback writes to it.
    server_.reset();
  }
}

// A body that stalls can be handed to the handler together with an error, if the configuration
// asks for it. A body that ends short of its declared length breaks the protocol, and is reset
// even when the handler has offered to answer.
TEST_F(H2ServerTest, ABodyNotWholeAtTheReadTimeOutGoesToAHandlerThatAnswersUnreadableBodies) {
  struct Case {
    const char* name;
    bool handler_answers;  // ServerConfig::handler_answers_unreadable_body
    bool stall;            // else the stream ends short of its length
    int status;            // 0: reset with `reset`
    std::uint32_t reset;
  } cases[] = {
      {"a body that stalls, answered by the handler", true, true, 500, 0},
      {"a body that stalls, the engine answering", false, true, 0, NGHTTP2_CANCEL},
      {"a body short of its length", true, false, 0, NGHTTP2_PROTOCOL_ERROR},
  };
  for (const Case& c : cases) {
    Start(
        [&](const Context&, const Request& r, ResponseWriter& w) {
          ran_.Add(r.path);
          // Puts both the error and the bytes that did arrive into the answer, so the client's
          // side can check that the handler was given both.
          if (r.body_error) {
            w.WriteHeader(500);
            std::ignore = w.Write(r.body_error.Text() + "; read: " + r.body);
            return;
          }
          std::ignore = w.Write("read: " + r.body);
        },
        true, [](ListenerConfig& cfg) { cfg.read_timeout = 1s; },
        [&](ServerConfig& cfg) { cfg.handler_answers_unreadable_body = c.handler_answers; });
    H2Client client(port_, ca_.CertPath());
    // The case's place in the array: "/0", "/1", "/2". Each needs its own path because ran_ still
    // holds those of the earlier cases.
    const std::string path = "/" + std::to_string(&c - cases);
    // Announces 10 bytes and sends 3. With `stall` the stream then stays open until the time-out;
    // without it the stream ends at once, 7 bytes short.
    H2Reply reply = client.Call({.method = "POST",
                                 .path = path,
                                 .header = {{"content-length", "10"}},
                                 .body = "abc",
                                 .stall = c.stall});
    if (c.status != 0) {
      EXPECT_EQ(reply.status, c.status) << c.name;
      EXPECT_FALSE(reply.reset) << c.name;
      EXPECT_TRUE(reply.body.starts_with("unreadable request body: "))
          << c.name << ": " << reply.body;
      EXPECT_TRUE(reply.body.ends_with("; read: abc")) << c.name << ": " << reply.body;
    } else {
      ASSERT_TRUE(reply.reset) << c.name;
      EXPECT_EQ(*reply.reset, c.reset) << c.name;
      // Where the engine resets the stream, the handler must not have seen the request at all.
      EXPECT_FALSE(ran_.Has(path)) << c.name;
    }
    // The connection goes on.
    EXPECT_EQ(client.Call({.method = "POST", .path = "/next", .body = "whole"}).body, "read: whole")
        << c.name;
    EXPECT_FALSE(client.goaway()) << c.name;
    server_.reset();
  }
}

// Without its whole header there is no request to hand over, so the setting for unreadable bodies
// does not apply here.
TEST_F(H2ServerTest, AHeaderBlockNotWholeAtTheReadTimeOutIsResetWhateverAnswersUnreadableBodies) {
  Start(
      Mirror(), true, [](ListenerConfig& cfg) { cfg.read_timeout = 1s; },
      [](ServerConfig& cfg) { cfg.handler_answers_unreadable_body = true; });
  H2Wire wire(port_, ca_.CertPath());
  // A HEADERS frame whose block the client never ends with a CONTINUATION.
  std::string headers = wire.Get(1, "/never");
  // With no flags set, the server must wait for the rest of the block. Nothing else is sent, so
  // only the read time-out can end the stream.
  headers[4] = 0;
  ASSERT_TRUE(wire.Send(H2Wire::Preface() + headers));
  // Looks for an answer as well, so that one sent by mistake fails the type check below instead of
  // being skipped.
  std::optional<H2Wire::Frame> frame = wire.NextOf({NGHTTP2_RST_STREAM, NGHTTP2_HEADERS});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, NGHTTP2_RST_STREAM);
  EXPECT_EQ(frame->stream, 1);
  EXPECT_EQ(ErrorCode(frame->payload), static_cast<std::uint32_t>(NGHTTP2_CANCEL));
}

// HTTP/2 sends its fields compressed and without a request line, so the limit has to be applied to
// what the same request would take in HTTP/1.1. Each case sends one request both ways and expects
// the same status. The sizes lie a byte on either side of the limit, with one field and with
// twelve, so a wrong charge per field would show.
TEST_F(H2ServerTest, OneHeaderLimitForBothFramings) {
  // "2k": 2,000 bytes of request line and header fields.
  Start(Mirror(), true, [](ListenerConfig& cfg) { cfg.max_header_bytes = 2000; });
  // 38 bytes: 21 for the request line and 17 for the host. The HTTP/2 client sends the same path
  // and host.
  const std::string head = "GET /limit HTTP/1.1\r\nhost: localhost\r\n";
  struct Case {
    const char* name;
    int fields;
    std::size_t size;  // of the request's HTTP/1.1 head, its empty line included
    int status;
  } cases[] = {
      {"twelve fields well within", 12, 1600, 200}, {"twelve fields at the limit", 12, 2000, 200},
      {"one field a byte within", 1, 1999, 200},    {"one field at the limit", 1, 2000, 200},
      {"one field a byte over", 1, 2001, 431},      {"twelve fields a byte over", 12, 2001, 431},
  };
  for (const Case& c : cases) {
    // Fields "x-field-NN: value" sharing what the size leaves for their values.
    const std::size_t line = std::string("x-field-00: \r\n").size();
    // What is left for the values after the head, the empty line's 2 bytes and 14 for each field's
    // name and marks. One field at the limit gets 2,000 - 38 - 2 - 14 = 1,946; twelve share 2,000
    // - 38 - 2 - 168 = 1,792.
    std::size_t values = c.size - head.size() - 2 - c.fields * line;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string http11 = head;
    for (int i = 0; i < c.fields; ++i) {
      // Divides what remains by the fields still to come, and the last takes the rest, so no byte
      // is lost to rounding: 1,792 over twelve gives eight values of 149 and four of 150.
      const std::size_t n = i + 1 == c.fields ? values : values / (c.fields - i);
      values -= n;
      const std::string name = "x-field-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      fields.emplace_back(name, std::string(n, 'v'));
      http11 += name + ": " + fields.back().second + "\r\n";
    }
    http11 += "\r\n";
    // Guards the sums above: a head of another size would test a different limit than the case
    // names.
    ASSERT_EQ(http11.size(), c.size) << c.name;

    testing::TlsLink link(port_, ca_.CertPath(), {"http/1.1"});
    ASSERT_TRUE(link.Write(http11)) << c.name;
    std::string answer;
    // The status line may arrive in pieces, so it reads on until the line is complete. An empty
    // read stops the loop, and the check below then reports what was missing.
    while (answer.find("\r\n") == std::string::npos) {
      const std::string more = link.Read();
      if (more.empty()) break;
      answer += more;
    }
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 " + std::to_string(c.status) + " ")) << c.name;

    H2Client client(port_, ca_.CertPath());
    EXPECT_EQ(client.Call({.path = "/limit", .header = fields}).status, c.status) << c.name;
  }
}

}  // namespace
}  // namespace peldor::base::http
