// The server engine's state shared by its listeners and connections, and the functions that start
// a connection on an accepted socket. Plain TCP connections are compiled in connection_tcp.cc,
// TLS and unix socket ones (over a ByteStream) in connection_erased.cc: the HTTP templates they
// instantiate are the engine's heaviest code. Internal to the engine.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/asio/asio.h"
#include "base/http/server/handler_pool.h"
#include "base/http/server/handler_slots.h"
#include "base/http/server/server.h"
#include "base/sync/context.h"

namespace peldor::base::http::engine {

namespace asio = boost::asio;
// Each I/O context is run by one thread, so the work of anything bound to one (a connection, a
// listener) is serialised without a strand.
using IoExecutor = asio::io_context::executor_type;
using TcpSocket = asio::basic_stream_socket<asio::ip::tcp, IoExecutor>;
using UnixSocket = asio::basic_stream_socket<asio::local::stream_protocol, IoExecutor>;

inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// What a connection gives the server for shutdown.
class ConnectionBase {
 public:
  virtual ~ConnectionBase() = default;
  // Closes the connection now when it waits for a request (or always with `force`); otherwise
  // it closes after the answer in progress.
  virtual void Stop(bool force) = 0;
};

struct ServerCore;

// One listener's accept loop and its connection count.
struct ListenerState {
  ListenerConfig config;
  std::shared_ptr<asio::ssl::context> tls;
  IoExecutor executor;
  int active = 0;  // on `executor`
  asio::steady_timer slot_freed;
  std::function<void()> close;  // closes the acceptor, on `executor`
  std::string socket_path;      // removed when the listener closes
  std::string address;          // "tcp 127.0.0.1:8080" or "unix /run/x.sock", for errors

  explicit ListenerState(IoExecutor e) : executor(e), slot_freed(e) {}

  // A connection opened (+1) or closed (-1); on `executor`.
  void CountOpen(int delta) {
    active += delta;
    if (config.on_open_connections) config.on_open_connections(active);
  }
};

struct ServerCore {
  ServerConfig config;
  // One I/O context per I/O thread; connections are spread over them in turn.
  std::vector<asio::io_context*> ios;
  std::atomic<std::size_t> next_io = 0;
  HandlerPool* pool = nullptr;
  HandlerSlots slots;
  Context root;
  CancelCauseFunc cancel_root;

  std::mutex mu;
  std::condition_variable all_closed;
  std::list<std::weak_ptr<ConnectionBase>> connections;
  int connection_count = 0;
  // Set under `mu`; read without it on every request.
  std::atomic<bool> shutting_down = false;
  std::vector<std::shared_ptr<ListenerState>> listeners;

  explicit ServerCore(ServerConfig c) : config(std::move(c)), slots(config.handler_threads) {
    std::tie(root, cancel_root) = WithCancelCause(Context::Background());
  }

  std::list<std::weak_ptr<ConnectionBase>>::iterator Register(std::weak_ptr<ConnectionBase> c) {
    std::lock_guard lock(mu);
    ++connection_count;
    return connections.insert(connections.end(), std::move(c));
  }

  void Unregister(std::list<std::weak_ptr<ConnectionBase>>::iterator it) {
    {
      std::lock_guard lock(mu);
      connections.erase(it);
      --connection_count;
    }
    all_closed.notify_all();
  }

  bool ShuttingDown() const { return shutting_down.load(std::memory_order_acquire); }

  // The I/O context of the next accepted connection.
  asio::io_context& NextIo() {
    return *ios[next_io.fetch_add(1, std::memory_order_relaxed) % ios.size()];
  }
};

// Calls the server's handler with its exceptions contained; false when it threw (the client then
// gets 500 when nothing was sent yet).
bool RunHandler(const ServerCore& core, const Context& ctx, const Request& request,
                ResponseWriter& writer);

// Logs that a request was answered 503 because no thread could run its handler (`err` tells
// why).
void ReportNoThread(const Error& err);

// The two ends of an accepted connection, as Request reports them.
struct Ends {
  std::string remote;
  std::string local;
};

// Start serving one accepted connection on its socket's I/O context; the listener's count of
// active connections was raised for it, and the connection lowers it when it ends.
void StartTcpConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                        TcpSocket socket, Ends ends);
void StartTlsConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                        TcpSocket socket, Ends ends);
void StartUnixConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                         UnixSocket socket);

}  // namespace peldor::base::http::engine
