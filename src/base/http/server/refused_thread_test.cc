// The server when the system refuses the threads its handlers would run on: the request that
// finds no thread gets 503 and the server goes on, over HTTP/1.1 (a unix socket, where every
// handler that may block runs on the pool; plain TCP, where it first runs on its connection's
// thread) and HTTP/2.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/http/server/server.h"
#include "testing/dated_lines.h"
#include "testing/gate.h"
#include "testing/h2_client.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"

namespace peldor::base::http {
namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr std::string_view kRefusalLogged =
    "No thread could run the handler of a request, which was answered 503 Service Unavailable: "
    "cannot start a thread: Resource temporarily unavailable";

// Starts the server's threads while it has some to give, and refuses the rest as a system out of
// threads does.
class ThreadBudget {
 public:
  explicit ThreadBudget(int threads) : left_(threads) {}

  std::function<std::thread(std::function<void()>)> Starter() {
    return [this](std::function<void()> body) {
      {
        std::lock_guard lock(mu_);
        if (left_ == 0) {
          ++refused_;
          changed_.notify_all();
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        --left_;
        ++started_;
        changed_.notify_all();
      }
      return std::thread(std::move(body));
    };
  }

  void Give(int threads) {
    std::lock_guard lock(mu_);
    left_ += threads;
  }
  void AwaitRefusals(int n) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return refused_ >= n; });
  }
  void AwaitStarts(int n) {
    std::unique_lock lock(mu_);
    changed_.wait(lock, [&] { return started_ >= n; });
  }
  int started() {
    std::lock_guard lock(mu_);
    return started_;
  }
  int refused() {
    std::lock_guard lock(mu_);
    return refused_;
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  int left_;
  int started_ = 0;
  int refused_ = 0;
};

// One blocking HTTP/1.1 connection over TCP or a unix socket.
template <class Protocol>
class Client {
 public:
  explicit Client(const typename Protocol::endpoint& server) : socket_(io_) {
    socket_.connect(server);
  }

  void Send(const std::string& path) {
    asio::write(socket_, asio::buffer("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  bhttp::response<bhttp::string_body> Read() {
    bhttp::response<bhttp::string_body> res;
    bhttp::read(socket_, buffer_, res);
    return res;
  }
  bhttp::response<bhttp::string_body> Get(const std::string& path) {
    Send(path);
    return Read();
  }

 private:
  asio::io_context io_;
  typename Protocol::socket socket_;
  boost::beast::flat_buffer buffer_;
};

using TcpClient = Client<asio::ip::tcp>;
using UnixClient = Client<asio::local::stream_protocol>;

asio::ip::tcp::endpoint Loopback(int port) {
  return {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)};
}

// A handler that answers with its path, and holds "/hold" at the gate.
Handler Holding(std::promise<void>& holding, testing::Gate& release) {
  return [&holding, &release](const Context&, const Request& req, ResponseWriter& w) {
    if (req.path == "/hold") {
      holding.set_value();
      release.Wait();
    }
    std::ignore = w.Write("served " + req.path);
  };
}

// A server over plain TCP with two I/O threads whose handler holds "/hold" at the gate, a first
// request served and "/hold" held. Connections go to the I/O threads in turn: the first to the
// one that also accepts, which must stay free to accept the next ones; the held one to the other.
struct HeldOverTcp {
  HeldOverTcp(ThreadBudget& budget, int handler_threads) {
    ServerConfig config;
    config.handler = Holding(holding, release);
    config.start_thread = budget.Starter();
    config.handler_threads = handler_threads;
    config.io_threads = 2;
    server = NewServer(std::move(config));
    ListenerConfig where;
    where.host = "127.0.0.1";
    auto [bound, err] = server->Listen(where);
    if (err) throw std::runtime_error(ErrorString(err));
    port = bound.port;
    first.emplace(Loopback(port));
    EXPECT_EQ(first->Get("/first").body(), "served /first");
    held.emplace(Loopback(port));
    held->Send("/hold");
    holding.get_future().wait();
  }

  std::promise<void> holding;
  testing::Gate release;
  std::unique_ptr<Server> server;
  int port = 0;
  std::optional<TcpClient> first;
  std::optional<TcpClient> held;
};

void ExpectRefused(const bhttp::response<bhttp::string_body>& res) {
  EXPECT_EQ(res.result_int(), 503);
  EXPECT_EQ(res[bhttp::field::content_type], "text/plain; charset=utf-8");
  EXPECT_EQ(res.body(), "503 Service Unavailable");
}

TEST(RefusedThreadTest, ARequestNoThreadCanRunGets503AndTheServerGoesOn) {
  testing::DatedLines lines;
  ThreadBudget budget(0);
  testing::TempDir dir;
  ServerConfig config;
  config.handler = [](const Context&, const Request& req, ResponseWriter& w) {
    std::ignore = w.Write("served " + req.path);
  };
  config.start_thread = budget.Starter();
  auto server = NewServer(std::move(config));
  ListenerConfig where;
  where.socket_path = dir.File("http.sock");
  ASSERT_FALSE(server->Listen(where).err);

  UnixClient client(where.socket_path);
  auto refused = client.Get("/first");
  ExpectRefused(refused);
  EXPECT_TRUE(refused.keep_alive());
  EXPECT_THAT(lines.Text(), HasSubstr(kRefusalLogged));
  ExpectRefused(client.Get("/second"));

  budget.Give(1);
  EXPECT_EQ(client.Get("/third").body(), "served /third");
  UnixClient other(where.socket_path);
  EXPECT_EQ(other.Get("/other").body(), "served /other");
  EXPECT_EQ(budget.started(), 1);
}

TEST(RefusedThreadTest, WithAThreadAtWorkARequestWaitsForItAndIsServed) {
  testing::DatedLines lines;
  ThreadBudget budget(1);
  testing::TempDir dir;
  std::promise<void> holding;
  testing::Gate release;
  ServerConfig config;
  config.handler = Holding(holding, release);
  config.start_thread = budget.Starter();
  auto server = NewServer(std::move(config));
  ListenerConfig where;
  where.socket_path = dir.File("http.sock");
  ASSERT_FALSE(server->Listen(where).err);

  UnixClient held(where.socket_path);
  held.Send("/hold");
  holding.get_future().wait();
  UnixClient waiting(where.socket_path);
  waiting.Send("/waiting");
  budget.AwaitRefusals(1);  // its handler found no thread to start
  release.Open();
  EXPECT_EQ(held.Read().body(), "served /hold");
  EXPECT_EQ(waiting.Read().body(), "served /waiting");
  EXPECT_EQ(budget.started(), 1);
  EXPECT_THAT(lines.Text(), Not(HasSubstr("503")));
}

// Over plain TCP a handler runs on its connection's thread while a handler slot is free; the
// pool serves one that finds every slot taken, and the watch's threads take over a thread whose
// handler blocks.
TEST(RefusedThreadTest, OverTcpAHandlerWithNoSlotAndNoThreadGets503AndABlockedLaneGoesOn) {
  testing::DatedLines lines;
  ThreadBudget budget(0);
  HeldOverTcp tcp(budget, 1);
  // No thread of the watch can take the held one's I/O thread over: it stays with the handler.
  budget.AwaitRefusals(1);
  TcpClient refused(Loopback(tcp.port));
  ExpectRefused(refused.Get("/refused"));
  EXPECT_THAT(lines.Text(), HasSubstr(kRefusalLogged));

  tcp.release.Open();
  EXPECT_EQ(tcp.held->Read().body(), "served /hold");
  EXPECT_EQ(tcp.held->Get("/again").body(), "served /again");
  EXPECT_EQ(refused.Get("/again").body(), "served /again");
  EXPECT_EQ(budget.started(), 0);
}

// A host out of threads is not asked for one at every look of the watch: a blocked lane is
// offered again after a pause that grows, and is taken over once a thread can start.
TEST(RefusedThreadTest, ABlockedLaneIsOfferedSeldomWhileNoThreadStartsAndTakenOverOnceOneDoes) {
  ThreadBudget budget(0);
  HeldOverTcp tcp(budget, 2);
  budget.AwaitRefusals(1);
  // Every thread asked for in this second is the watch's, for the held connection's lane; the
  // count is of requests over a window, whatever the speed of the host.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(budget.refused(), 20);

  budget.Give(1);
  budget.AwaitStarts(1);
  // The third connection goes to the accepting I/O thread, the fourth to the held one's, which
  // the new thread has taken over: it serves it while the handler still blocks.
  TcpClient third(Loopback(tcp.port));
  EXPECT_EQ(third.Get("/third").body(), "served /third");
  TcpClient fourth(Loopback(tcp.port));
  EXPECT_EQ(fourth.Get("/fourth").body(), "served /fourth");

  tcp.release.Open();
  EXPECT_EQ(tcp.held->Read().body(), "served /hold");
  EXPECT_EQ(tcp.held->Get("/again").body(), "served /again");
  EXPECT_EQ(budget.started(), 1);
}

TEST(RefusedThreadTest, OverHttp2AStreamNoThreadCanRunGets503AndTheConnectionGoesOn) {
  testing::DatedLines lines;
  ThreadBudget budget(0);
  testing::TestCa ca;
  const testing::IssuedCert leaf = ca.Issue();
  ServerConfig config;
  config.handler = [](const Context&, const Request& req, ResponseWriter& w) {
    std::ignore = w.Write("served " + req.path);
  };
  config.start_thread = budget.Starter();
  auto server = NewServer(std::move(config));
  ListenerConfig where;
  where.host = "127.0.0.1";
  where.tls = TlsSettings{leaf.cert_path, leaf.key_path, ""};
  auto [bound, err] = server->Listen(where);
  ASSERT_FALSE(err) << ErrorString(err);

  testing::H2Client client(bound.port, ca.CertPath());
  ASSERT_EQ(client.link().protocol(), "h2");
  for (const char* path : {"/first", "/second"}) {
    testing::H2Reply refused = client.Call({.path = path});
    EXPECT_EQ(refused.status, 503) << path;
    EXPECT_EQ(refused.Header("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(refused.body, "503 Service Unavailable");
  }
  EXPECT_THAT(lines.Text(), HasSubstr(kRefusalLogged));

  budget.Give(1);
  testing::H2Reply served = client.Call({.path = "/third"});
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "served /third");
}

}  // namespace
}  // namespace peldor::base::http
