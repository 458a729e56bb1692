// One stream of an HTTP/2 connection (h2_session.h): the request as its frames arrive, and the
// handler's side of its answer, which is the same ResponseWriter an HTTP/1.1 exchange gives, so
// every handler serves both framings alike. Internal to the engine.
//
// Threads: the session's I/O thread assembles the request, frames the answer and closes the
// stream. A handler that never blocks runs on that thread too: its Flush only queues the chunk,
// sent once the handler has returned, as over HTTP/1.1. A handler that may block runs on the
// server's pool as the stream's job: its Flush hands the chunk to the I/O thread and waits until
// the chunk has been written, so a stream holds at most one chunk of a streamed answer while its
// client is slow to take it (HTTP/2's flow control keeps the other streams going). The I/O
// thread reads the answer's head and body only while the handler waits in Flush or after it has
// returned.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/http/server/handler_pool.h"
#include "base/http/server/server_core.h"

namespace peldor::base::http::engine {

class H2Session;

class H2Stream final : public ResponseWriter,
                       public HandlerPool::Task,
                       public std::enable_shared_from_this<H2Stream> {
 public:
  // Where the handler runs (see the file's comment).
  enum class Mode { kDeferred, kPosted };

  // A chunk of the answer's body on its way out. It stays in the stream's queue, where its
  // bytes do not move, until the write that took its last byte has ended.
  struct Chunk {
    std::string bytes;
    std::size_t framed = 0;  // bytes handed to DATA frames so far
    // What a posted handler's Flush waits on (or null): told true once the chunk is written,
    // false when the stream closed first.
    std::promise<bool>* written = nullptr;
  };

  H2Stream(H2Session& session, std::int32_t id) : session_(session), id_(id) {}

  std::int32_t id() const { return id_; }

  // --- The request, on the I/O thread.
  Request request;
  // The bytes of the request line and header fields as the request would have them over
  // HTTP/1.1 (see Http11Bytes in h2_session.cc).
  std::uint64_t header_bytes = 0;
  bool header_too_large = false;
  bool body_too_large = false;
  bool header_done = false;   // the request's header block has arrived whole
  bool request_done = false;  // every frame of the request has arrived
  bool dispatched = false;    // answered, or given to the handler
  // Bytes of the body taken in whose room in the stream's window was not yet given back.
  std::uint64_t uncredited = 0;
  // The read time-out counts the client's time alone: what is left of it, and since when it has
  // run (none while it stands still, the stream's window used up and no more given).
  Duration read_left{};
  std::optional<std::chrono::steady_clock::time_point> read_since;
  bool body_handed = false;  // the body is held for the handler (H2Session::handed_ counts it)
  Context ctx;
  CancelCauseFunc cancel;

  // --- The handler's side, on the handler's thread.
  Header& header() override { return header_; }
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  // HTTP/2 has no reason phrase: the status alone goes out.
  void WriteHeader(int status, std::string_view) override { WriteHeader(status); }
  Error Write(std::string_view data) override;
  Error Flush() override;
  void Abort() override;

  // The job: the handler that may block, on a pool thread, holding one of the server's handler
  // slots; its end is told to the session on the I/O thread. `hold` keeps the stream meanwhile.
  // A stream closed before its job starts (reset by the client, or its connection gone) runs no
  // handler. StartJob returns the pool's error when no thread could take the job, which then
  // never runs.
  void Run() override;
  Error StartJob(std::shared_ptr<H2Stream> hold, std::shared_ptr<H2Session> session);

  // --- The answer, on the I/O thread once the handler waits in Flush or has returned.
  void Begin(Mode mode) { mode_ = mode; }
  int status() const { return status_ == 0 ? 200 : status_; }
  const Header& answer_header() const { return header_; }
  bool streaming() const { return streaming_; }
  bool aborted() const { return aborted_; }
  bool head_request() const { return request.method == "HEAD"; }
  std::uint64_t written() const { return written_; }
  // The body written since the last Flush, taken by the session for the last chunk.
  std::string TakePending() { return std::exchange(pending_, {}); }

  // The chunks of the body not yet released, oldest first; the session frames them in order.
  std::deque<Chunk> chunks;
  std::size_t framing = 0;  // the index of the first chunk with bytes left to frame
  bool head_submitted = false;
  bool body_ended = false;       // the last chunk is queued: its last DATA frame ends the stream
  bool reset_when_sent = false;  // the stream is reset once the queued chunks have gone
  bool in_write = false;         // bytes of the stream are in the session's current write
  bool answered = false;         // the answer's last frame went out
  bool job_running = false;
  bool reset_by_client = false;
  // Set once the stream has closed; the handler's writes then fail. Read by the handler's
  // thread.
  std::atomic<bool> closed = false;

 private:
  H2Session& session_;
  const std::int32_t id_;
  Mode mode_ = Mode::kDeferred;
  std::shared_ptr<H2Stream> hold_;
  std::shared_ptr<H2Session> session_hold_;
  bool handler_ok_ = false;

  Header header_;
  int status_ = 0;
  std::string pending_;
  std::uint64_t written_ = 0;
  bool streaming_ = false;
  bool aborted_ = false;
  Error failed_;
};

}  // namespace peldor::base::http::engine
