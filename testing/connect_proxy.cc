/*
 * Runs a CONNECT-only proxy as coroutines on one io_context, driven by one thread. Accept starts a
 * Serve for each connection, which checks the method, credentials and target, connects upstream
 * and hands both sockets to two Relay coroutines, one per direction. The mutex guards the routes,
 * tunnels and failure count, which tests reach from their own threads; the credentials are set
 * before the thread starts and only read afterwards.
 */
#include "testing/connect_proxy.h"

#include <boost/beast/core/detail/base64.hpp>
#include <mutex>
#include <thread>

#include "base/asio/beast_http.h"

namespace peldor::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

std::string Base64(const std::string& in) {
  std::string out(boost::beast::detail::base64::encoded_size(in.size()), '\0');
  out.resize(boost::beast::detail::base64::encode(out.data(), in.data(), in.size()));
  return out;
}

// Also accepts a v4-mapped form such as ::ffff:127.0.0.1. The is_v4_mapped test has to come first,
// because the conversion to IPv4 throws for other IPv6 addresses.
bool IsLoopback(const asio::ip::address& a) {
  return a.is_loopback() ||
         (a.is_v6() && a.to_v6().is_v4_mapped() &&
          asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6()).is_loopback());
}

}  // namespace

struct ConnectProxy::State {
  asio::io_context io;
  // The acceptor listens once it is constructed, so Port is valid and clients can connect before
  // the thread runs.
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::string user, password;
  mutable std::mutex mu;
  std::vector<std::string> tunnels;
  std::map<std::string, std::string> routes;
  int auth_failures = 0;
  std::thread thread;

  asio::awaitable<void> Relay(tcp::socket& from, tcp::socket& to) {
    char buf[16384];
    for (;;) {
      auto [ec, n] =
          co_await from.async_read_some(asio::buffer(buf), asio::as_tuple(asio::use_awaitable));
      if (ec) break;
      auto [wec, wn] =
          co_await asio::async_write(to, asio::buffer(buf, n), asio::as_tuple(asio::use_awaitable));
      if (wec) break;
    }
    // Passes on only the end of this direction: a client that has finished sending can still
    // receive the rest of the answer.
    boost::system::error_code ignored;
    to.shutdown(tcp::socket::shutdown_send, ignored);
  }

  asio::awaitable<void> Serve(tcp::socket client) {
    boost::beast::flat_buffer buffer;
    http::request<http::empty_body> req;
    auto [ec, n] =
        co_await http::async_read(client, buffer, req, asio::as_tuple(asio::use_awaitable));
    if (ec) co_return;
    auto answer = [&](http::status status) -> asio::awaitable<void> {
      http::response<http::empty_body> res{status, 11};
      if (status == http::status::proxy_authentication_required) {
        res.set(http::field::proxy_authenticate, "Basic realm=\"test\"");
      }
      res.content_length(0);
      co_await http::async_write(client, res, asio::as_tuple(asio::use_awaitable));
    };
    if (req.method() != http::verb::connect) {
      co_await answer(http::status::method_not_allowed);
      co_return;
    }
    if (!user.empty()) {
      std::string expected = "Basic " + Base64(user + ":" + password);
      if (req[http::field::proxy_authorization] != expected) {
        {
          // The lock ends before the co_await: held across a suspension, it could block the one
          // thread that all connections share.
          std::lock_guard lock(mu);
          ++auth_failures;
        }
        co_await answer(http::status::proxy_authentication_required);
        co_return;
      }
    }
    const std::string target(req.target());
    std::string address = target;
    {
      std::lock_guard lock(mu);
      if (auto route = routes.find(target); route != routes.end()) address = route->second;
    }
    // The last colon separates the port, so [::1]:443 splits into [::1] and 443, and the brackets
    // are then stripped to leave ::1.
    auto colon = address.rfind(':');
    if (colon == std::string::npos) {
      co_await answer(http::status::bad_request);
      co_return;
    }
    std::string host = address.substr(0, colon);
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    // No name is resolved here: apart from localhost, a host name needs a Route to a loopback
    // address, or it fails to parse and gets 403.
    if (host == "localhost") host = "127.0.0.1";
    boost::system::error_code aec;
    auto ip = asio::ip::make_address(host, aec);
    if (aec || !IsLoopback(ip)) {
      co_await answer(http::status::forbidden);
      co_return;
    }
    tcp::socket upstream(io);
    auto [cec] = co_await upstream.async_connect(
        tcp::endpoint(ip, static_cast<unsigned short>(std::stoi(address.substr(colon + 1)))),
        asio::as_tuple(asio::use_awaitable));
    if (cec) {
      co_await answer(http::status::bad_gateway);
      co_return;
    }
    {
      // Recorded before the 200 is sent, so a client that has seen the answer finds its tunnel in
      // Tunnels. The name the client asked for is kept, not the routed address.
      std::lock_guard lock(mu);
      tunnels.push_back(target);
    }
    co_await answer(http::status::ok);
    // Bytes the client sent after the CONNECT request belong to the tunnel.
    if (buffer.size() > 0) {
      co_await asio::async_write(upstream, buffer.data(), asio::as_tuple(asio::use_awaitable));
    }
    // Relay takes references, so both lambdas share ownership of both sockets, and neither socket
    // goes away while one direction still runs.
    auto up = std::make_shared<tcp::socket>(std::move(upstream));
    auto down = std::make_shared<tcp::socket>(std::move(client));
    asio::co_spawn(
        io, [this, up, down]() { return Relay(*down, *up); }, asio::detached);
    asio::co_spawn(
        io, [this, up, down]() { return Relay(*up, *down); }, asio::detached);
  }

  asio::awaitable<void> Accept() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
      asio::co_spawn(io, Serve(std::move(socket)), asio::detached);
    }
  }
};

ConnectProxy::ConnectProxy(std::string user, std::string password)
    : state_(std::make_shared<State>()) {
  state_->user = std::move(user);
  state_->password = std::move(password);
  // Accept is queued before the thread starts, since run returns at once when the io_context has
  // no work.
  asio::co_spawn(state_->io, state_->Accept(), asio::detached);
  state_->thread = std::thread([s = state_.get()] { s->io.run(); });
}

ConnectProxy::~ConnectProxy() {
  // Open tunnels are abandoned, not drained. The join must come before state_ is released, because
  // the thread uses it through a raw pointer.
  state_->io.stop();
  state_->thread.join();
}

int ConnectProxy::Port() const { return state_->acceptor.local_endpoint().port(); }

std::string ConnectProxy::Url() const { return "http://127.0.0.1:" + std::to_string(Port()); }

std::string ConnectProxy::UrlWithAuth() const {
  if (state_->user.empty()) return Url();
  return "http://" + state_->user + ":" + state_->password + "@127.0.0.1:" + std::to_string(Port());
}

// Affects later CONNECT requests only; a second route for the same target replaces the first.
void ConnectProxy::Route(const std::string& target, const std::string& address) {
  std::lock_guard lock(state_->mu);
  state_->routes[target] = address;
}

std::vector<std::string> ConnectProxy::Tunnels() const {
  std::lock_guard lock(state_->mu);
  return state_->tunnels;
}

int ConnectProxy::AuthFailures() const {
  std::lock_guard lock(state_->mu);
  return state_->auth_failures;
}

}  // namespace peldor::testing
