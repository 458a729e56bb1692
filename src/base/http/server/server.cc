#include "base/http/server/server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "base/http/server/handler_pool.h"
#include "base/http/server/lane.h"
#include "base/http/server/retry_pause.h"
#include "base/http/server/server_core.h"
#include "base/http/server/tls_context.h"
#include "base/stdlog/stdlog.h"

namespace peldor::base::http {
namespace {

using namespace engine;

// Asio opens sockets without close-on-exec; a program the service starts must not inherit them
// (it would keep the port open). Accepted sockets are close-on-exec from the start.
void SetCloseOnExec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// The contents of a file, or "" when it cannot be read (its context then fails to load it).
std::string FileText(const std::string& path) {
  if (path.empty()) return "";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string EndpointText(const asio::ip::tcp::endpoint& ep) {
  if (ep.address().is_v6())
    return "[" + ep.address().to_string() + "]:" + std::to_string(ep.port());
  return ep.address().to_string() + ":" + std::to_string(ep.port());
}

enum class Retry { kAtOnce, kAfterPause, kNever };

// What a failed accept calls for. The errors that belong to the one connection being accepted
// (which accept passes on from it), and interruptions, are tried again at once. A shortage of
// descriptors, buffers or memory is tried again after a pause, and so is a connection the system
// refused or dropped (a firewall rule, a protocol it lacks, a reset): one such connection costs
// nothing, and one that comes again and again must not keep a thread spinning. Anything else
// means the socket can accept no more.
Retry AcceptRetry(const boost::system::error_code& ec) {
  if (ec.category() != boost::system::system_category()) return Retry::kNever;
  switch (ec.value()) {
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EINTR:
      return Retry::kAtOnce;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EPERM:
    case ENOSR:
    case ESOCKTNOSUPPORT:
    case EPROTONOSUPPORT:
    case ECONNRESET:
      return Retry::kAfterPause;
    default:
      return Retry::kNever;
  }
}

// One connection off the listening socket (non-blocking), waiting until one is there: its
// socket, or the error of the accept or of the wait.
template <class Acceptor>
asio::awaitable<std::pair<boost::system::error_code, int>> AcceptOne(const ServerCore& core,
                                                                     Acceptor& acceptor) {
  for (;;) {
    const int listening = acceptor.native_handle();
    const int fd = core.config.accept_connection
                       ? core.config.accept_connection(listening)
                       : ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) co_return std::pair{boost::system::error_code(), fd};
    const int err = errno;
    if (err != EAGAIN) {
      co_return std::pair{boost::system::error_code(err, boost::system::system_category()), -1};
    }
    auto [ec] = co_await acceptor.async_wait(Acceptor::wait_read, kTuple);
    if (ec) co_return std::pair{ec, -1};
  }
}

class ServerImpl final : public Server {
 public:
  explicit ServerImpl(ServerConfig config)
      // A lane's thread may stay with a blocked handler: with as many more threads as there are
      // handlers at most, every lane can still be driven.
      : watch_(std::make_unique<LaneWatch>(config.handler_threads + config.io_threads,
                                           config.start_thread)),
        pool_(std::make_unique<HandlerPool>(config.handler_threads, config.start_thread)),
        core_(std::make_shared<ServerCore>(std::move(config))) {
    core_->pool = pool_.get();
    // A context of its own per lane: a connection's work never wakes or waits for another
    // thread, and each context runs without the locking a shared one needs between its threads.
    std::vector<Lane*> lanes;
    for (int i = 0; i < std::max(1, core_->config.io_threads); ++i) {
      ios_.push_back(std::make_unique<Lane>(*watch_));
      lanes.push_back(ios_.back().get());
      core_->ios.push_back(ios_.back().get());
      work_.emplace_back(ios_.back()->get_executor());
    }
    watch_->Watch(std::move(lanes));
    for (auto& io : ios_) threads_.emplace_back([&io = *io] { io.Drive(); });
  }

  ~ServerImpl() override {
    // Nothing is left to report a failed close to while the server goes.
    std::ignore = Shutdown(Duration::zero());
    // Handlers still running end (their contexts are cancelled) before the threads they post
    // to; the I/O context goes last and takes the suspended connections with it.
    pool_.reset();
    work_.clear();
    for (auto& io : ios_) io->stop();
    for (std::thread& t : threads_) t.join();
    // Lanes taken over by the watch's threads are stopped too, so those threads end.
    watch_.reset();
    // Suspended coroutines hold work of other contexts (a connection its listener's, an accept
    // loop the next connection's): every context drops its handlers before any is destroyed.
    for (auto& io : ios_) io->DropHandlers();
  }

  Result<BoundAddress> Listen(const ListenerConfig& config) override {
    if (core_->ShuttingDown()) return {{}, Error::New("http: Server closed")};
    auto [bound, err] = Bind(config);
    if (err) return {{}, err};
    return Accept(std::move(bound), config);
  }

  Result<BoundAddress> Accept(BoundListener bound, const ListenerConfig& config) override {
    if (core_->ShuttingDown()) return {{}, Error::New("http: Server closed")};
    auto listener = std::make_shared<ListenerState>(ios_.front()->get_executor());
    listener->config = config;
    if (config.tls) {
      auto [ctx, err] = TlsContextFor(*config.tls);
      if (err) return {{}, err};
      listener->tls = std::move(ctx);
    }
    BoundAddress address = bound.Address();
    listener->address = (bound.SocketPath().empty() ? "tcp " : "unix ") + address.address;
    Error err = bound.SocketPath().empty() ? AcceptTcp(listener, std::move(bound))
                                           : AcceptUnix(listener, std::move(bound));
    if (err) return {{}, err};
    return {std::move(address), {}};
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
  // Listeners whose certificate, key and client authorities have the same contents share one TLS
  // context: a server of thousands of listeners (a simulated fleet) would otherwise spend most of
  // its start and much of its memory on equal ones.
  Result<std::shared_ptr<asio::ssl::context>> TlsContextFor(const TlsSettings& tls) {
    std::string key = FileText(tls.certificate_file) + '\0' + FileText(tls.key_file) + '\0' +
                      FileText(tls.client_ca_file);
    std::lock_guard lock(tls_mu_);
    std::erase_if(tls_contexts_, [](const auto& entry) { return entry.second.expired(); });
    if (auto it = tls_contexts_.find(key); it != tls_contexts_.end()) {
      if (auto shared = it->second.lock()) return {std::move(shared), {}};
    }
    auto [ctx, err] = NewServerTlsContext(tls);
    if (err) return {nullptr, err};
    auto shared = std::make_shared<asio::ssl::context>(ctx);
    tls_contexts_[std::move(key)] = shared;
    return {std::move(shared), {}};
  }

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
                                          std::shared_ptr<Acceptor> acceptor,
                                          typename Acceptor::protocol_type protocol,
                                          MakeConnection make) {
    using Socket = asio::basic_stream_socket<typename Acceptor::protocol_type, IoExecutor>;
    RetryPause pause;
    std::set<int> logged;  // the errors logged for this listener
    for (;;) {
      int limit = listener->config.max_connections;
      while (limit > 0 && listener->active >= limit && acceptor->is_open()) {
        listener->slot_freed.expires_at(asio::steady_timer::time_point::max());
        co_await listener->slot_freed.async_wait(kTuple);
      }
      auto [ec, fd] = co_await AcceptOne(*core, *acceptor);
      if (ec) {
        if (!acceptor->is_open()) co_return;
        switch (AcceptRetry(ec)) {
          case Retry::kAtOnce:
            continue;
          case Retry::kAfterPause: {
            if (logged.insert(ec.value()).second) {
              stdlog::Print("Accepting a connection on " + listener->address +
                            " failed: " + ec.message() +
                            ". The listener goes on after a short pause; this error is not "
                            "logged again for it.");
            }
            // Wait, longer each time it lasts, instead of spinning.
            asio::steady_timer wait(listener->executor, pause.Next());
            co_await wait.async_wait(kTuple);
            continue;
          }
          case Retry::kNever:
            break;
        }
        listener->close();
        if (core->config.on_listener_failed) {
          core->config.on_listener_failed(
              Error::New("accept " + listener->address + ": " + ec.message()));
        }
        co_return;
      }
      pause.Reset();
      Socket socket(core->NextIo().get_executor());
      boost::system::error_code assigned;
      socket.assign(protocol, fd, assigned);
      if (assigned) {
        ::close(fd);
        continue;
      }
      listener->CountOpen(1);
      make(std::move(socket));
    }
  }

  // Takes the socket over into an acceptor on the listener's I/O context, which accepts without
  // blocking.
  template <class Acceptor, class Protocol>
  static Error Adopt(Acceptor& acceptor, const Protocol& protocol, BoundListener& bound) {
    int fd = bound.Release();
    boost::system::error_code ec;
    acceptor.assign(protocol, fd, ec);
    if (!ec) acceptor.non_blocking(true, ec);
    if (!ec) return {};
    ::close(fd);
    return Error::New("listen " + bound.Address().address + ": " + ec.message());
  }

  Error AcceptTcp(std::shared_ptr<ListenerState> listener, BoundListener bound) {
    using asio::ip::tcp;
    auto acceptor = std::make_shared<tcp::acceptor>(listener->executor);
    const tcp protocol = bound.IsIPv6() ? tcp::v6() : tcp::v4();
    if (Error err = Adopt(*acceptor, protocol, bound)) return err;
    listener->close = [acceptor] {
      boost::system::error_code ignored;
      acceptor->close(ignored);
    };
    auto core = core_;
    auto make = [core, listener](TcpSocket socket) {
      boost::system::error_code ignored;
      Ends ends{EndpointText(socket.remote_endpoint(ignored)),
                EndpointText(socket.local_endpoint(ignored))};
      socket.set_option(tcp::no_delay(true), ignored);
      if (listener->tls) {
        StartTlsConnection(core, listener, std::move(socket), std::move(ends));
      } else {
        StartTcpConnection(core, listener, std::move(socket), std::move(ends));
      }
    };
    Register(listener);
    asio::co_spawn(listener->executor, AcceptLoop(core_, listener, acceptor, protocol, make),
                   asio::detached);
    return {};
  }

  Error AcceptUnix(std::shared_ptr<ListenerState> listener, BoundListener bound) {
    using asio::local::stream_protocol;
    const std::string path = bound.SocketPath();
    auto acceptor = std::make_shared<stream_protocol::acceptor>(listener->executor);
    if (Error err = Adopt(*acceptor, stream_protocol(), bound)) {
      ::unlink(path.c_str());
      return err;
    }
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
    asio::co_spawn(listener->executor,
                   AcceptLoop(core_, listener, acceptor, stream_protocol(), make), asio::detached);
    return {};
  }

  void Register(const std::shared_ptr<ListenerState>& listener) {
    std::lock_guard lock(core_->mu);
    core_->listeners.push_back(listener);
  }

  std::unique_ptr<LaneWatch> watch_;
  std::vector<std::unique_ptr<Lane>> ios_;
  std::unique_ptr<HandlerPool> pool_;
  std::shared_ptr<ServerCore> core_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  bool shutdown_done_ = false;
  std::mutex tls_mu_;
  std::map<std::string, std::weak_ptr<asio::ssl::context>> tls_contexts_;
};

}  // namespace

BoundListener::~BoundListener() { Close(); }

BoundListener::BoundListener(BoundListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      ipv6_(other.ipv6_),
      socket_path_(std::move(other.socket_path_)),
      address_(std::move(other.address_)) {}

BoundListener& BoundListener::operator=(BoundListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    ipv6_ = other.ipv6_;
    socket_path_ = std::move(other.socket_path_);
    address_ = std::move(other.address_);
  }
  return *this;
}

int BoundListener::Release() { return std::exchange(fd_, -1); }

void BoundListener::Close() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
}

namespace {

// A listening socket before it becomes a BoundListener.
struct OpenSocket {
  int fd = -1;
  bool ipv6 = false;
  BoundAddress address;
};

Result<OpenSocket> BindTcp(const ListenerConfig& cfg) {
  using asio::ip::tcp;
  asio::io_context io;
  boost::system::error_code ec;
  std::string host = cfg.host;
  // A number outside a port's range would be cut to another port: listen on none.
  if (cfg.port < 0 || cfg.port > 65535) {
    return {
        {},
        Error::New("listen tcp " + cfg.host + ":" + std::to_string(cfg.port) + ": invalid port")};
  }
  if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
  tcp::endpoint endpoint;
  if (host.empty()) {
    endpoint = tcp::endpoint(tcp::v6(), static_cast<unsigned short>(cfg.port));
  } else {
    tcp::resolver resolver(io);
    auto results = resolver.resolve(host, std::to_string(cfg.port),
                                    tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || results.empty()) {
      return {{},
              Error::New("listen tcp " + cfg.host + ":" + std::to_string(cfg.port) + ": " +
                         (ec ? ec.message() : "no address"))};
    }
    // A name with addresses of both families ("localhost") listens on its IPv4 one, whatever
    // order the resolver gives them in.
    endpoint = results.begin()->endpoint();
    for (const auto& entry : results) {
      if (entry.endpoint().address().is_v4()) {
        endpoint = entry.endpoint();
        break;
      }
    }
  }
  tcp::acceptor acceptor(io);
  acceptor.open(endpoint.protocol(), ec);
  if (ec && host.empty()) {
    // No IPv6 on this machine: every IPv4 interface then.
    endpoint = tcp::endpoint(tcp::v4(), static_cast<unsigned short>(cfg.port));
    acceptor.open(endpoint.protocol(), ec);
  }
  if (!ec) SetCloseOnExec(acceptor.native_handle());
  if (!ec && endpoint.address().is_v6() && host.empty()) {
    acceptor.set_option(asio::ip::v6_only(false), ec);
  }
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  tcp::endpoint bound;
  if (!ec) bound = acceptor.local_endpoint(ec);
  if (ec) return {{}, Error::New("listen tcp " + EndpointText(endpoint) + ": " + ec.message())};
  return {{acceptor.release(), bound.address().is_v6(), {EndpointText(bound), bound.port()}}, {}};
}

Result<OpenSocket> BindUnix(const std::string& path) {
  using asio::local::stream_protocol;
  asio::io_context io;
  boost::system::error_code ec;
  stream_protocol::acceptor acceptor(io);
  acceptor.open(stream_protocol(), ec);
  if (!ec) SetCloseOnExec(acceptor.native_handle());
  if (!ec) acceptor.bind(stream_protocol::endpoint(path), ec);
  if (ec) return {{}, Error::New("listen unix " + path + ": " + ec.message())};
  acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    // The file is ours since the bind: it goes with the socket.
    boost::system::error_code ignored;
    acceptor.close(ignored);
    ::unlink(path.c_str());
    return {{}, Error::New("listen unix " + path + ": " + ec.message())};
  }
  return {{acceptor.release(), false, {path, 0}}, {}};
}

}  // namespace

Result<BoundListener> Bind(const ListenerConfig& config) {
  const bool onPath = !config.socket_path.empty();
  auto [open, err] = onPath ? BindUnix(config.socket_path) : BindTcp(config);
  if (err) return {{}, err};
  BoundListener bound;
  bound.fd_ = open.fd;
  bound.ipv6_ = open.ipv6;
  if (onPath) bound.socket_path_ = config.socket_path;
  bound.address_ = std::move(open.address);
  return {std::move(bound), {}};
}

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

void ReportNoThread(const Error& err) {
  stdlog::Print(
      "No thread could run the handler of a request, which was answered 503 Service "
      "Unavailable: " +
      err.Text());
}

}  // namespace engine

std::unique_ptr<Server> NewServer(ServerConfig config) {
  return std::make_unique<ServerImpl>(std::move(config));
}

}  // namespace peldor::base::http
