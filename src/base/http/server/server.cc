#include "base/http/server/server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "base/http/server/handler_pool.h"
#include "base/http/server/server_core.h"
#include "base/http/server/tls_context.h"

namespace peldor::base::http {
namespace {

using namespace engine;

// Asio opens and accepts sockets without close-on-exec; a program the service starts must not
// inherit them (it would keep the port or a client's connection open).
void SetCloseOnExec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

std::string EndpointText(const asio::ip::tcp::endpoint& ep) {
  if (ep.address().is_v6())
    return "[" + ep.address().to_string() + "]:" + std::to_string(ep.port());
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

// An I/O context whose queued handlers, and the coroutines they hold, can be destroyed before
// the context itself.
class IoContext : public asio::io_context {
 public:
  using asio::io_context::io_context;
  void DropHandlers() { shutdown(); }
};

class ServerImpl final : public Server {
 public:
  explicit ServerImpl(ServerConfig config)
      : pool_(std::make_unique<HandlerPool>(config.handler_threads)),
        core_(std::make_shared<ServerCore>(std::move(config))) {
    core_->pool = pool_.get();
    // A context of its own per thread: a connection's work never wakes or waits for another
    // thread, and each context runs without the locking a shared one needs between its threads.
    for (int i = 0; i < std::max(1, core_->config.io_threads); ++i) {
      ios_.push_back(std::make_unique<IoContext>(1));
      core_->ios.push_back(ios_.back().get());
      work_.emplace_back(ios_.back()->get_executor());
    }
    for (auto& io : ios_) threads_.emplace_back([&io = *io] { io.run(); });
  }

  ~ServerImpl() override {
    Shutdown(Duration::zero());
    // Handlers still running end (their contexts are cancelled) before the threads they post
    // to; the I/O context goes last and takes the suspended connections with it.
    pool_.reset();
    work_.clear();
    for (auto& io : ios_) io->stop();
    for (std::thread& t : threads_) t.join();
    // Suspended coroutines hold work of other contexts (a connection its listener's, an accept
    // loop the next connection's): every context drops its handlers before any is destroyed.
    for (auto& io : ios_) io->DropHandlers();
  }

  Result<BoundAddress> Listen(const ListenerConfig& config) override {
    if (core_->ShuttingDown()) return {{}, Error::New("http: Server closed")};
    auto listener = std::make_shared<ListenerState>(ios_.front()->get_executor());
    listener->config = config;
    if (config.tls) {
      auto [ctx, err] = NewServerTlsContext(*config.tls);
      if (err) return {{}, err};
      listener->tls = std::make_shared<asio::ssl::context>(ctx);
    }
    if (!config.socket_path.empty()) return ListenUnix(listener);
    return ListenTcp(listener);
  }

  Error Shutdown(Duration grace) override {
    std::vector<std::shared_ptr<ListenerState>> listeners;
    {
      std::lock_guard lock(core_->mu);
      if (core_->shutting_down && shutdown_done_) return {};
      core_->shutting_down = true;
      listeners.swap(core_->listeners);
    }
    for (auto& l : listeners) {
      PostAndWait(l->executor, [&] {
        l->close();
        l->slot_freed.cancel();
      });
    }
    StopAll(false);
    std::unique_lock lock(core_->mu);
    bool clean =
        core_->all_closed.wait_for(lock, grace, [&] { return core_->connection_count == 0; });
    Error result;
    if (!clean) {
      lock.unlock();
      core_->cancel_root(DeadlineExceeded);
      StopAll(true);
      lock.lock();
      result = DeadlineExceeded;
    }
    shutdown_done_ = true;
    return result;
  }

 private:
  void StopAll(bool force) {
    std::vector<std::shared_ptr<ConnectionBase>> live;
    {
      std::lock_guard lock(core_->mu);
      for (auto& w : core_->connections) {
        if (auto c = w.lock()) live.push_back(std::move(c));
      }
    }
    for (auto& c : live) c->Stop(force);
  }

  template <class Acceptor, class MakeConnection>
  static asio::awaitable<void> AcceptLoop(std::shared_ptr<ServerCore> core,
                                          std::shared_ptr<ListenerState> listener,
                                          std::shared_ptr<Acceptor> acceptor, MakeConnection make) {
    for (;;) {
      int limit = listener->config.max_connections;
      while (limit > 0 && listener->active >= limit && acceptor->is_open()) {
        listener->slot_freed.expires_at(asio::steady_timer::time_point::max());
        co_await listener->slot_freed.async_wait(kTuple);
      }
      auto [ec, socket] = co_await acceptor->async_accept(core->NextIo(), kTuple);
      if (ec) {
        if (!acceptor->is_open()) co_return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
          // Out of file descriptors: wait a little, as a busy server should, instead of spinning.
          asio::steady_timer pause(listener->executor, std::chrono::milliseconds(50));
          co_await pause.async_wait(kTuple);
        }
        continue;
      }
      ++listener->active;
      SetCloseOnExec(socket.native_handle());
      make(std::move(socket));
    }
  }

  Result<BoundAddress> ListenTcp(std::shared_ptr<ListenerState> listener) {
    const ListenerConfig& cfg = listener->config;
    using asio::ip::tcp;
    boost::system::error_code ec;
    std::string host = cfg.host;
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    tcp::endpoint endpoint;
    if (host.empty()) {
      endpoint = tcp::endpoint(tcp::v6(), static_cast<unsigned short>(cfg.port));
    } else {
      tcp::resolver resolver(*ios_.front());
      auto results = resolver.resolve(host, std::to_string(cfg.port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
      if (ec || results.empty()) {
        return {{},
                Error::New("listen tcp " + cfg.host + ":" + std::to_string(cfg.port) + ": " +
                           (ec ? ec.message() : "no address"))};
      }
      endpoint = results.begin()->endpoint();
    }
    auto acceptor = std::make_shared<tcp::acceptor>(listener->executor);
    acceptor->open(endpoint.protocol(), ec);
    if (ec && host.empty()) {
      // No IPv6 on this machine: every IPv4 interface then.
      endpoint = tcp::endpoint(tcp::v4(), static_cast<unsigned short>(cfg.port));
      acceptor->open(endpoint.protocol(), ec);
    }
    if (!ec) SetCloseOnExec(acceptor->native_handle());
    if (!ec && endpoint.address().is_v6() && host.empty()) {
      acceptor->set_option(asio::ip::v6_only(false), ec);
    }
    if (!ec) acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      return {{}, Error::New("listen tcp " + EndpointText(endpoint) + ": " + ec.message())};
    }
    tcp::endpoint bound = acceptor->local_endpoint();
    listener->close = [acceptor] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    };
    auto core = core_;
    auto make = [core, listener](TcpSocket socket) {
      boost::system::error_code ignored;
      auto remote = socket.remote_endpoint(ignored);
      socket.set_option(tcp::no_delay(true), ignored);
      if (listener->tls) {
        StartTlsConnection(core, listener, std::move(socket), EndpointText(remote));
      } else {
        StartTcpConnection(core, listener, std::move(socket), EndpointText(remote));
      }
    };
    Register(listener);
    asio::co_spawn(listener->executor, AcceptLoop(core_, listener, acceptor, make), asio::detached);
    return {{EndpointText(bound), bound.port()}, {}};
  }

  Result<BoundAddress> ListenUnix(std::shared_ptr<ListenerState> listener) {
    using asio::local::stream_protocol;
    const std::string path = listener->config.socket_path;
    boost::system::error_code ec;
    auto acceptor = std::make_shared<stream_protocol::acceptor>(listener->executor);
    acceptor->open(stream_protocol(), ec);
    if (!ec) SetCloseOnExec(acceptor->native_handle());
    if (!ec) acceptor->bind(stream_protocol::endpoint(path), ec);
    if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return {{}, Error::New("listen unix " + path + ": " + ec.message())};
    listener->close = [acceptor, path] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
      ::unlink(path.c_str());
    };
    auto core = core_;
    auto make = [core, listener](UnixSocket socket) {
      StartUnixConnection(core, listener, std::move(socket));
    };
    Register(listener);
    asio::co_spawn(listener->executor, AcceptLoop(core_, listener, acceptor, make), asio::detached);
    return {{path, 0}, {}};
  }

  void Register(const std::shared_ptr<ListenerState>& listener) {
    std::lock_guard lock(core_->mu);
    core_->listeners.push_back(listener);
  }

  std::vector<std::unique_ptr<IoContext>> ios_;
  std::unique_ptr<HandlerPool> pool_;
  std::shared_ptr<ServerCore> core_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  bool shutdown_done_ = false;
};

}  // namespace

namespace engine {

bool RunHandler(const ServerCore& core, const Context& ctx, const Request& request,
                ResponseWriter& writer) {
  try {
    core.config.handler(ctx, request, writer);
    return true;
  } catch (const std::exception& e) {
    if (core.config.on_handler_error) core.config.on_handler_error(e.what());
  } catch (...) {
    if (core.config.on_handler_error) core.config.on_handler_error("unknown exception");
  }
  return false;
}

}  // namespace engine

std::unique_ptr<Server> NewServer(ServerConfig config) {
  return std::make_unique<ServerImpl>(std::move(config));
}

}  // namespace peldor::base::http
