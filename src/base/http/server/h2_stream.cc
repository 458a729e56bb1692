#include "base/http/server/h2_stream.h"

#include <utility>

#include "base/http/server/h2_session.h"
#include "base/http/server/response_head.h"

namespace peldor::base::http::engine {
namespace {

Error StreamClosed() { return Error::New("http2: stream closed"); }

}  // namespace

Error H2Stream::Write(std::string_view data) {
  if (failed_) return failed_;
  if (closed.load(std::memory_order_acquire)) return failed_ = StreamClosed();
  if (status_ == 0) status_ = 200;
  if (!BodyAllowed(status_)) {
    // HTTP has no body after 1xx, 204 and 304: such bytes are refused, never dropped unseen.
    if (data.empty()) return {};
    return Error::New("http: request method or response status code does not allow body");
  }
  written_ += data.size();
  if (head_request()) return {};
  pending_.append(data);
  if (streaming_ && pending_.size() >= kStreamChunkBytes) return Flush();
  return {};
}

Error H2Stream::Flush() {
  if (failed_) return failed_;
  if (status_ == 0) status_ = 200;
  const bool first = !streaming_;
  streaming_ = true;
  if (!first && pending_.empty()) return {};
  if (mode_ == Mode::kDeferred) {
    session_.QueueChunk(*this, std::exchange(pending_, {}));
    return {};
  }
  // The chunk goes out on the I/O thread; this thread waits until it has been written, so the
  // stream holds no more than this one chunk of its answer.
  std::promise<bool> written;
  std::future<bool> done = written.get_future();
  asio::post(session_.executor(), [this, chunk = std::exchange(pending_, {}), &written]() mutable {
    session_.SendChunk(*this, std::move(chunk), &written);
  });
  if (!done.get()) failed_ = StreamClosed();
  return failed_;
}

void H2Stream::Abort() {
  aborted_ = true;
  pending_.clear();
  if (!failed_) failed_ = Error::New("http: answer aborted by its handler");
}

Error H2Stream::StartJob(std::shared_ptr<H2Stream> hold, std::shared_ptr<H2Session> session) {
  hold_ = std::move(hold);
  session_hold_ = std::move(session);
  job_running = true;
  Error err = session_.core().pool->Submit(this);
  if (err) {
    job_running = false;
    hold_.reset();
    session_hold_.reset();
  }
  return err;
}

void H2Stream::Run() {
  ServerCore& core = session_.core();
  core.slots.Take();
  // A closed stream's answer would go nowhere: its request is not served.
  const bool ok = closed.load(std::memory_order_acquire) || RunHandler(core, ctx, request, *this);
  core.slots.Give();
  asio::post(session_.executor(), [self = std::move(hold_), ok] {
    // The session is kept until it has heard of the job's end.
    std::shared_ptr<H2Session> session = std::move(self->session_hold_);
    session->JobDone(*self, ok);
  });
}

}  // namespace peldor::base::http::engine
