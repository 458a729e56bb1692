// The server engine's connection serving one request: the handler's run (on the I/O thread or as
// the connection's job on the pool, with the read that watches for the client leaving) and the
// answers. Included only by the files that instantiate it for one stream each. Internal to the
// engine.
#pragma once

#include <sys/socket.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/http/server/connection.h"
#include "base/http/server/h2_session.h"
#include "base/http/server/lane.h"

namespace peldor::base::http::engine {

template <class Stream>
asio::awaitable<void> Connection<Stream>::AwaitWatch() {
  if (WatchDone()) co_return;
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this](auto handler) {
        auto watch = watch_.lock();
        if (watch && !watch->done) {
          watch->waiter.emplace(std::move(handler));
        } else {
          asio::post(executor_, std::move(handler));
        }
      },
      asio::use_awaitable);
}

template <class Stream>
void Connection<Stream>::StartWatch(CancelCauseFunc cancel) {
  auto watch = std::make_shared<Watch>();
  watch_ = watch;
  client_gone_ = false;
  lowest().expires_never();  // the watch has no time limit; writes arm their own
  // A client whose body could not be read may have shut only its sending side, which may be why
  // its body ended: it still reads the answer, so its end of stream is no leaving.
  const bool may_have_ended_sending = static_cast<bool>(request_.body_error);
  stream_.async_read_some(
      buffer_.prepare(kStreamChunkBytes),
      [self = this->shared_from_this(), watch, cancel = std::move(cancel), may_have_ended_sending](
          boost::system::error_code ec, std::size_t n) {
        const bool ended_sending =
            ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
        if (ec) {
          if (ec != asio::error::operation_aborted && !(may_have_ended_sending && ended_sending)) {
            self->client_gone_ = true;
            cancel(Error::New("client disconnected"));
          }
        } else {
          self->buffer_.commit(n);
        }
        watch->done = true;
        if (watch->waiter) {
          // This runs on the connection's thread: the loop resumes here.
          auto waiter = std::move(*watch->waiter);
          watch->waiter.reset();
          asio::dispatch(self->executor_, std::move(waiter));
        }
      });
}

template <class Stream>
void Connection<Stream>::PrepareJob(Context ctx, CancelCauseFunc cancel, bool keep_alive) {
  job_.ctx = std::move(ctx);
  job_.cancel = cancel;
  job_.hold = this->shared_from_this();
  job_.keep_alive = keep_alive;
  StartWatch(std::move(cancel));
  job_state_.store(kRunning, std::memory_order_release);
}

template <class Stream>
bool Connection<Stream>::StartJob(Context ctx, CancelCauseFunc cancel, bool keep_alive) {
  PrepareJob(std::move(ctx), std::move(cancel), keep_alive);
  return SubmitJob();
}

template <class Stream>
bool Connection<Stream>::SubmitJob() {
  const Error err = core_->pool->Submit(&job_);
  if (!err) return true;
  job_state_.store(kNoJob, std::memory_order_relaxed);
  job_.hold.reset();
  job_.cancel(Canceled);
  job_.cancel = nullptr;
  job_.ctx = Context();
  ReportNoThread(err);
  exchange_.header().Set("Content-Type", kPlainText);
  exchange_.WriteHeader(503);
  std::ignore = exchange_.Write(kNoThread);
  return false;
}

template <class Stream>
asio::awaitable<bool> Connection<Stream>::RunJobOnLane(Context ctx, CancelCauseFunc cancel,
                                                       bool keep_alive) {
  PrepareJob(std::move(ctx), std::move(cancel), keep_alive);
  if (core_->slots.TryTake()) {
    Lane& lane = static_cast<Lane&>(executor_.context());
    const std::uint64_t lease = lane.Lend();
    RunJob();
    // Taken over: what is left runs on the lane's new thread.
    if (!lane.Reclaim(lease)) co_await asio::post(executor_, asio::use_awaitable);
  } else if (SubmitJob()) {
    co_await AwaitJob();
  } else {
    // Sent from the lane, which is not lent: the refusal waits for the socket without holding
    // the lane's other connections.
    co_await exchange_.SendWhole(false);
    job_.keep_open = keep_alive && !exchange_.failed();
  }
  job_state_.store(kNoJob, std::memory_order_relaxed);
  // The watching read goes on as the wait for the next request.
  const bool open = job_.keep_open && !client_gone_;
  if (!open && !WatchDone()) {
    lowest().cancel();
    co_await AwaitWatch();
  }
  co_return open;
}

template <class Stream>
void Connection<Stream>::RunJob() {
  job_.handler_ok = RunHandler(*core_, job_.ctx, request_, exchange_);
  // The handler's slot is free before the end of its answer goes out, as it is where the I/O
  // thread sends the answer: a client that has its answer finds the slot free for its next one.
  core_->slots.Give();
  if constexpr (kDirect) {
    exchange_.Finish(job_.handler_ok);
    job_.keep_open = job_.keep_alive && !exchange_.failed() && !exchange_.must_close() &&
                     (job_.handler_ok || !exchange_.streaming());
    // The I/O thread learns of a connection that must close from its watching read, which the
    // shutdown ends.
    if (!job_.keep_open) ShutdownSocket();
  }
  job_.cancel(Canceled);
  job_.cancel = nullptr;
  job_.ctx = Context();
  // After the state changes the I/O thread may go on at once: nothing of the connection is
  // touched past it but what the notice needs, which the I/O thread waits for.
  std::shared_ptr<Connection> hold = std::move(job_.hold);
  if (job_state_.exchange(kDone, std::memory_order_acq_rel) == kRunningNoticed) {
    asio::post(executor_, [self = hold] { self->OnJobDone(); });
  }
}

template <class Stream>
asio::awaitable<void> Connection<Stream>::AwaitJob() {
  int state = kRunning;
  if (!job_state_.compare_exchange_strong(state, kRunningNoticed, std::memory_order_acq_rel) &&
      state == kDone) {
    co_return;
  }
  // The job's notice is posted to this thread, so it cannot arrive before the waiter is set.
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [this](auto handler) { job_waiter_.emplace(std::move(handler)); }, asio::use_awaitable);
}

template <class Stream>
void Connection<Stream>::OnJobDone() {
  if (job_waiter_) {
    auto waiter = std::move(*job_waiter_);
    job_waiter_.reset();
    std::move(waiter)();
    return;
  }
  // The loop waits for the next request, and the server is stopping.
  if (stopping_ && idle_) lowest().close();
}

template <class Stream>
void Connection<Stream>::ShutdownSocket() {
  if constexpr (kErased) {
    stream_.shutdown();
  } else {
    ::shutdown(lowest().socket().native_handle(), SHUT_RDWR);
  }
}

template <class Stream>
void Connection<Stream>::StopNow(bool force) {
  stopping_ = true;
  if (h2_) {
    h2_->Stop(force);
    return;
  }
  if (kDirect && JobRunning()) {
    // The job may be writing: the descriptor stays open until it has ended.
    if (force) {
      ShutdownSocket();
      return;
    }
    int state = kRunning;
    if (job_state_.compare_exchange_strong(state, kRunningNoticed, std::memory_order_acq_rel) ||
        state == kRunningNoticed) {
      return;  // OnJobDone closes the connection if it still waits for a request then
    }
  }
  if (force || idle_) lowest().close();
}

template <class Stream>
void Connection<Stream>::ArmIdle(Duration idle) {
  if (idle <= Duration::zero()) return;
  idle_timer_.expires_after(idle);
  idle_timer_.async_wait([self = this->shared_from_this(), idle](boost::system::error_code ec) {
    self->OnIdle(ec, idle);
  });
}

template <class Stream>
void Connection<Stream>::OnIdle(boost::system::error_code ec, Duration idle) {
  if (ec) return;
  // A job still at work means the connection is not idle yet (and may not be closed): the wait
  // starts again.
  if (JobRunning()) return ArmIdle(idle);
  lowest().close();
}

template <class Stream>
asio::awaitable<void> Connection<Stream>::Reply(bhttp::status status, std::string_view text) {
  bhttp::response<bhttp::string_body> res{status, 11};
  res.set(bhttp::field::content_type, kPlainText);
  res.set(bhttp::field::date, HttpDate());
  res.set(bhttp::field::connection, "close");
  res.body() = std::string(text);
  res.prepare_payload();
  const ListenerConfig& cfg = listener_->config;
  if (cfg.write_timeout > Duration::zero()) {
    lowest().expires_after(cfg.write_timeout);
  } else {
    lowest().expires_never();
  }
  co_await bhttp::async_write(stream_, res, kTuple);
}

template <class Stream>
void Connection<Stream>::TakeRequest(RawRequest& raw) {
  request_.method.assign(raw.method_string());
  request_.target.assign(raw.target());
  const std::string_view target = request_.target;
  const std::size_t q = target.find('?');
  request_.path.assign(target.substr(0, q));
  if (q != std::string_view::npos) {
    request_.query.assign(target.substr(q + 1));
  } else {
    request_.query.clear();
  }
  request_.version = static_cast<int>(raw.version());
  request_.header.Clear();
  for (const auto& field : raw) request_.header.Add(field.name_string(), field.value());
  request_.tls = Tls();
  request_.body.swap(raw.body());
}

template <class Stream>
asio::awaitable<bool> Connection<Stream>::Serve(RawRequest raw, Error body_error) {
  const ListenerConfig& cfg = listener_->config;
  Deadline write_deadline;
  if (cfg.write_timeout > Duration::zero()) {
    write_deadline = std::chrono::steady_clock::now() + cfg.write_timeout;
  }
  TakeRequest(raw);
  request_.body_error = std::move(body_error);
  // After a body that could not be read, the next request's start is not known.
  const bool keep_alive = cfg.keep_alive && raw.keep_alive() && !stopping_ && !request_.body_error;
  // The body's room goes to the next request; this one's is now the request's.
  spare_body_.swap(raw.body());
  spare_body_.clear();

  const bool may_block =
      core_->config.handler_may_block ||
      (core_->config.request_may_block && core_->config.request_may_block(request_));
  using Mode = typename Exchange<Stream>::Mode;
  const Mode mode = !may_block ? Mode::kDeferred : kDirect ? Mode::kDirect : Mode::kPosted;
  exchange_.Begin(request_, write_deadline, keep_alive, mode);
  auto [ctx, cancel] = contexts_.Renew();

  if (mode == Mode::kDirect) {
    co_return co_await RunJobOnLane(std::move(ctx), std::move(cancel), keep_alive);
  }

  bool handler_ok = true;  // also when the job was refused: its answer is the engine's 503
  if (mode == Mode::kPosted) {
    if (StartJob(std::move(ctx), std::move(cancel), keep_alive)) {
      co_await AwaitJob();
      job_state_.store(kNoJob, std::memory_order_relaxed);
      handler_ok = job_.handler_ok;
    }
  } else {
    // Nothing else runs on this connection meanwhile, so there is no client to watch for.
    handler_ok = RunHandler(*core_, ctx, request_, exchange_);
  }

  bool open = keep_alive && !client_gone_;
  if (exchange_.aborted()) {
    // What was flushed goes out without the last chunk, then the connection closes.
    if (exchange_.streaming()) co_await exchange_.FinishStream();
    open = false;
  } else if (exchange_.streaming()) {
    if (!handler_ok) {
      open = false;  // the client sees a body cut short rather than a false end
    } else {
      co_await exchange_.FinishStream();
    }
  } else if (!exchange_.failed() && !client_gone_) {
    co_await exchange_.SendWhole(!handler_ok);
  }
  if (exchange_.failed() || exchange_.must_close()) open = false;
  open = open && !client_gone_ && !stopping_;
  if (!open && !WatchDone()) {
    lowest().cancel();
    co_await AwaitWatch();
  }
  if (mode == Mode::kDeferred) cancel(Canceled);
  co_return open;
}

}  // namespace peldor::base::http::engine
