// One connection of the server engine over plain TCP or over a ByteStream (TLS, unix socket):
// HTTP/1.1, or HTTP/2 when the TLS handshake chose "h2" (the connection then hands itself to an
// H2Session, which feeds the same handlers). Its two heavy halves are defined apart and
// instantiated per stream in files of their own, so no file has to compile a whole connection: the
// request loop (connection_read.h, in connection_tcp.cc and connection_erased.cc) and the handling
// of one request with its answers (connection_serve.h, in connection_tcp_serve.cc and
// connection_erased_serve.cc). Internal to the engine.
//
// A connection runs on its I/O thread (its I/O context has that one thread, so its work is
// serialised without a strand) and keeps what each request needs from one request to the next:
// the request itself, the answer's buffers, the arena of the header fields and the request
// contexts. A handler that may block runs as the connection's job: over plain TCP on the I/O
// thread with its lane lent (lane.h), writing its answer itself (see Exchange), so there is no
// hand-over unless it really blocks; over other streams on the server's pool.
#pragma once

#include <atomic>
#include <boost/asio/any_completion_handler.hpp>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/asio/beast_http.h"
#include "base/http/server/exchange.h"
#include "base/http/server/handler_pool.h"
#include "base/http/server/request_arena.h"
#include "base/http/server/server_core.h"

namespace peldor::base::http::engine {

// Beast's header fields of a request, kept in the connection's arena.
using RequestFields = bhttp::basic_fields<ArenaAllocator<char>>;
using RawRequest = bhttp::request<bhttp::string_body, RequestFields>;
using RequestParser = bhttp::request_parser<bhttp::string_body, ArenaAllocator<char>>;

class H2Session;

template <class Stream>
class Connection final : public ConnectionBase,
                         public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
             Stream stream, IoExecutor executor, Ends ends)
      : core_(std::move(core)),
        listener_(std::move(listener)),
        stream_(std::move(stream)),
        executor_(executor),
        idle_timer_(executor_),
        body_timer_(executor_),
        exchange_(stream_, executor_, arena_),
        contexts_(core_->root),
        job_(*this) {
    request_.remote_address = std::move(ends.remote);
    request_.local_address = std::move(ends.local);
  }

  void Start() {
    auto self = this->shared_from_this();
    registration_ = core_->Register(self);
    asio::co_spawn(executor_, Run(), [self](std::exception_ptr) { self->Finish(); });
  }

  void Stop(bool force) override {
    asio::post(executor_, [self = this->shared_from_this(), force] { self->StopNow(force); });
  }

 private:
  static constexpr bool kErased = std::is_same_v<Stream, ByteStream>;
  // A handler that may block writes its own answer over plain TCP.
  static constexpr bool kDirect = !kErased;
  using Lowest =
      std::remove_reference_t<decltype(beast::get_lowest_layer(std::declval<Stream&>()))>;

  // Where the connection's job (a handler that may block) stands. Only the job moves it to kDone;
  // only the I/O thread moves it anywhere else.
  enum JobState : int {
    kNoJob,
    kRunning,
    kRunningNoticed,  // running, and the I/O thread is to hear of its end
    kDone,
  };

  // The handler of one request that may block.
  class Job final : public HandlerPool::Task {
   public:
    explicit Job(Connection& c) : c_(c) {}
    void Run() override {
      c_.core_->slots.Take();
      c_.RunJob();
    }

    Context ctx;
    CancelCauseFunc cancel;
    // Keeps the connection while the job runs, whatever happens on the I/O thread.
    std::shared_ptr<Connection> hold;
    bool keep_alive = false;  // kDirect: the client may send another request
    bool handler_ok = false;
    bool keep_open = false;  // kDirect: the job's answer leaves the connection open

   private:
    Connection& c_;
  };

  Lowest& lowest() { return beast::get_lowest_layer(stream_); }

  void Finish() {
    idle_timer_.cancel();
    body_timer_.cancel();
    if constexpr (kErased) {
      stream_.shutdown();
    } else {
      boost::system::error_code ignored;
      lowest().socket().shutdown(Lowest::protocol_type::socket::shutdown_both, ignored);
    }
    // A job still running would write to a reused descriptor: it keeps the connection (and so
    // the socket) until it ends, and the shutdown above has made its writes fail.
    if (!JobRunning()) lowest().close();
    auto listener = listener_;
    asio::post(listener->executor, [listener] {
      listener->CountOpen(-1);
      listener->slot_freed.cancel();
    });
    core_->Unregister(registration_);
  }

  void StopNow(bool force);

  void ArmRead(Duration d) {
    if (d > Duration::zero()) {
      lowest().expires_after(d);
    } else {
      lowest().expires_never();
    }
  }

  // The read time-out of a body: at `deadline` the body's read ends with beast::error::timeout
  // (see ReadRequest) but, unlike the stream's own expiry, the socket stays open, so the answer to
  // a body that stopped coming can still go out.
  void ArmBodyRead(std::chrono::steady_clock::time_point deadline);
  // Ends the body's time-out; the read it was for has ended.
  void DisarmBodyRead();

  bool JobRunning() const {
    const int state = job_state_.load(std::memory_order_acquire);
    return state == kRunning || state == kRunningNoticed;
  }

  // The read that watches the connection while a handler runs, and the coroutine that waits for
  // it to end. Only the read holds it, and the connection only a weak reference: when the read is
  // destroyed unfinished (the server goes away), the waiting coroutine goes with it.
  struct Watch {
    bool done = false;
    std::optional<asio::any_completion_handler<void()>> waiter;
  };

  bool WatchDone() const {
    auto watch = watch_.lock();
    return !watch || watch->done;
  }

  // Resumes when the watching read has ended.
  asio::awaitable<void> AwaitWatch();

  // Starts the read that watches the connection while a handler runs: an end of stream means the
  // client left and cancels the handler's context, unless the request's body could not be read
  // (the client may only have shut its sending side; the connection closes after the answer
  // anyway). Bytes that arrive instead (a pipelined request) stay in the buffer for the next
  // round.
  void StartWatch(CancelCauseFunc cancel);

  // Makes the request's handler the connection's job, with the read that watches the client
  // meanwhile.
  void PrepareJob(Context ctx, CancelCauseFunc cancel, bool keep_alive);
  // Hands the job to the pool; false when no thread could take it (see SubmitJob).
  bool StartJob(Context ctx, CancelCauseFunc cancel, bool keep_alive);
  // Hands the prepared job to the pool. When no thread can take it, the job is taken back unrun
  // and the refusal logged, its answer (503) is left in the exchange, and the result is false.
  bool SubmitJob();
  // The job's body, on a pool thread or on the lent lane, holding one of the server's handler
  // slots, which it gives back.
  void RunJob();
  // Runs the job on this thread with the lane lent meanwhile (see lane.h), and resumes on the
  // lane once it has returned; when every handler slot is taken, the job waits for one on the
  // pool instead. True when the connection stays open.
  asio::awaitable<bool> RunJobOnLane(Context ctx, CancelCauseFunc cancel, bool keep_alive);
  // Resumes when the job has ended.
  asio::awaitable<void> AwaitJob();
  // On the I/O thread when a job that was being waited for has ended.
  void OnJobDone();
  // While a job runs the connection cannot be closed; the socket is shut down instead.
  void ShutdownSocket();

  // Closes the connection when it waits `idle` for the next request (0: no limit).
  void ArmIdle(Duration idle);
  // The idle time-out fired (or was cancelled).
  void OnIdle(boost::system::error_code ec, Duration idle);

  // Answers a request the connection refuses, then the connection closes.
  asio::awaitable<void> Reply(bhttp::status status, std::string_view text);

  bool Tls() {
    if constexpr (kErased) {
      return stream_.tls();
    } else {
      return false;
    }
  }

  // The TLS handshake, which also keeps the client's certificate; sets handshake_done_.
  asio::awaitable<void> Handshake();

  // The request loop: reads each request within the limits and serves it.
  asio::awaitable<void> Run();

  // Serves the connection over HTTP/2 until it ends.
  asio::awaitable<void> ServeH2();

  // Feeds the parser the buffered bytes, and reads more while it needs them, until it has the
  // whole header (or with `whole`, the whole request). Bytes already here are parsed at once,
  // without a trip through the I/O context. Errors are those of Beast's reads, and
  // beast::error::timeout once the body's time-out (ArmBodyRead) has passed.
  asio::awaitable<boost::system::error_code> ReadRequest(RequestParser& parser, bool whole);

  // Fills request_ from the parsed request.
  void TakeRequest(RawRequest& raw);

  // Runs the handler for one request and answers; true when the connection stays open. A job
  // over plain TCP has written its answer itself: its watching read goes on as the loop's wait
  // for the next request. With `body_error` (the body could not be read) the connection closes
  // after the answer.
  asio::awaitable<bool> Serve(RawRequest raw, Error body_error);

  std::shared_ptr<ServerCore> core_;
  std::shared_ptr<ListenerState> listener_;
  Stream stream_;
  IoExecutor executor_;
  asio::steady_timer idle_timer_;
  asio::steady_timer body_timer_;
  // Counts the body time-outs armed and disarmed, so a time-out that fired as its read ended does
  // nothing to a later read.
  std::uint64_t body_timer_round_ = 0;
  bool body_read_expired_ = false;
  beast::flat_buffer buffer_;
  RequestArena arena_;
  // The request being served, reused: its strings keep their room, and the remote address and
  // certificate are set once per connection.
  Request request_;
  std::string spare_body_;  // a body's room, for the next request's body
  Exchange<Stream> exchange_;
  RenewableContext contexts_;
  Job job_;
  std::atomic<int> job_state_ = kNoJob;
  std::optional<asio::any_completion_handler<void()>> job_waiter_;
  std::list<std::weak_ptr<ConnectionBase>>::iterator registration_;
  bool handshake_done_ = false;
  bool idle_ = false;
  bool stopping_ = false;
  std::weak_ptr<Watch> watch_;
  bool client_gone_ = false;
  std::shared_ptr<H2Session> h2_;  // while the connection speaks HTTP/2
};

}  // namespace peldor::base::http::engine
