// The handler's side of one HTTP exchange of the server engine: the status, header and body the
// handler writes, sent whole when the handler returns or streamed in chunks as it flushes. A
// connection keeps one Exchange and begins it anew for each request, so its buffers are reused.
// The member functions that write to the stream are defined in exchange_impl.h and instantiated
// once per stream (exchange_tcp.cc, exchange_erased.cc). Internal to the engine.
//
// Who writes depends on where the handler runs (Mode):
// - kDeferred: on the connection's I/O thread, where nothing can be written until it returns; a
//   Flush keeps its chunk for FinishStream, and the connection sends the answer afterwards.
// - kDirect: over plain TCP, on a thread of its own for the time of the handler (the lent lane's,
//   see lane.h): that thread writes every byte itself (Flush, Finish), straight to the socket,
//   while the lane only reads from it.
// - kPosted: on a pool thread, over a stream only the I/O thread may touch (TLS, unix sockets): a
//   Flush hands its chunk to the I/O thread and waits, and the connection sends the rest of the
//   answer after the handler has returned.
// The handler's methods run on the handler's thread; the connection reads the results only after
// the handler (and, in kDirect, Finish) has returned.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/asio/beast_http.h"
#include "base/http/server/request_arena.h"
#include "base/http/server/response_head.h"
#include "base/http/server/server_core.h"
#include "base/http/stream/byte_stream.h"

namespace peldor::base::http::engine {

namespace beast = boost::beast;
namespace bhttp = beast::http;
// Plain TCP, the common case, runs on a stream of its own type, which Asio serves fastest; TLS and
// unix sockets share the type-erased ByteStream, so the HTTP code over them is compiled once.
using TcpStream = beast::basic_stream<asio::ip::tcp, IoExecutor>;

inline constexpr std::size_t kStreamChunkBytes = 4096;

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

template <class Stream>
class Exchange final : public ResponseWriter {
 public:
  enum class Mode { kDeferred, kDirect, kPosted };

  Exchange(Stream& stream, IoExecutor executor, RequestArena& arena)
      : stream_(stream), executor_(executor), arena_(arena) {}

  // Starts the answer to `request`.
  void Begin(const Request& request, Deadline write_deadline, bool keep_alive, Mode mode) {
    head_request_ = request.method == "HEAD";
    http10_ = request.version == 10;
    mode_ = mode;
    write_deadline_ = write_deadline;
    keep_alive_ = keep_alive;
    header_.Clear();
    status_ = 0;
    reason_.clear();
    pending_.clear();
    kept_chunks_.clear();
    written_ = 0;
    streaming_ = false;
    header_sent_ = false;
    aborted_ = false;
    failed_ = {};
  }

  Header& header() override { return header_; }

  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }

  void WriteHeader(int status, std::string_view reason) override {
    if (status_ != 0) return;
    status_ = status;
    reason_ = reason;
  }

  void Abort() override {
    aborted_ = true;
    pending_.clear();
    if (!failed_) failed_ = Error::New("http: answer aborted by its handler");
  }

  Error Write(std::string_view data) override {
    if (failed_) return failed_;
    if (status_ == 0) status_ = 200;
    if (!BodyAllowed(status_)) {
      // HTTP has no body after 1xx, 204 and 304: such bytes are refused, never dropped unseen.
      if (data.empty()) return {};
      return Error::New("http: request method or response status code does not allow body");
    }
    written_ += data.size();
    if (head_request_) return {};
    pending_.append(data);
    if (streaming_ && pending_.size() >= kStreamChunkBytes) return Flush();
    return {};
  }

  Error Flush() override;

  // kDirect, on the handler's thread once it has returned: the whole answer, or the end of the
  // streamed one. `handler_ok` is false when the handler threw.
  void Finish(bool handler_ok);

  // On the connection's I/O thread, after a kDeferred or kPosted handler has returned: the whole
  // answer of a handler that never flushed, or the end of a streamed one.
  asio::awaitable<void> SendWhole(bool handler_failed);
  asio::awaitable<void> FinishStream();

  bool streaming() const { return streaming_; }
  bool failed() const { return static_cast<bool>(failed_); }
  bool aborted() const { return aborted_; }
  // A streamed answer to an HTTP/1.0 client ends by closing the connection.
  bool must_close() const { return streaming_ && http10_; }

 private:
  AnswerShape Shape() const {
    return {status_ == 0 ? 200 : status_, http10_ ? 10 : 11, keep_alive_, head_request_, reason_};
  }

  // Up to four pieces written in one go: a head and a chunk's size line (in out_), a body or a
  // chunk, a chunk's end, and the last chunk.
  struct Pieces {
    std::array<asio::const_buffer, 4> items;
    std::size_t count = 0;
    void Add(std::string_view bytes) {
      if (!bytes.empty()) items[count++] = asio::buffer(bytes.data(), bytes.size());
    }
    std::span<const asio::const_buffer> view() const { return {items.data(), count}; }
  };

  // `chunk` of a streamed answer, framed, after the head when that has not gone yet; with `last`
  // the last chunk follows.
  Pieces Streamed(std::string_view chunk, bool last);
  // The whole answer: the head in out_ and the body after it.
  Pieces Whole(bool handler_failed);

  // Writes the pieces to the stream; on the I/O thread. Over plain TCP it first writes what the
  // socket takes at once, which is usually all of it; otherwise it arms the write deadline and
  // leaves the rest to Asio.
  asio::awaitable<void> SendOnIo(Pieces pieces);
  // The same from a kDirect handler's thread, which waits while the socket is full.
  void SendDirect(const Pieces& pieces);
  // A kPosted handler's chunk, written on the I/O thread.
  asio::awaitable<void> SendChunkOnIo(std::string chunk);

  void ArmWrite() {
    auto& lowest = beast::get_lowest_layer(stream_);
    if (write_deadline_) {
      lowest.expires_at(*write_deadline_);
    } else {
      lowest.expires_never();
    }
  }

  Stream& stream_;
  const IoExecutor executor_;
  RequestArena& arena_;
  bool head_request_ = false;
  bool http10_ = false;
  Mode mode_ = Mode::kDeferred;
  Deadline write_deadline_;
  bool keep_alive_ = true;
  Header header_;
  int status_ = 0;
  std::string reason_;
  std::string pending_;
  std::vector<std::string> kept_chunks_;  // flushed while deferred
  std::uint64_t written_ = 0;
  bool streaming_ = false;
  bool header_sent_ = false;
  bool aborted_ = false;
  Error failed_;
  std::string out_;  // the bytes being sent: a head, a chunk's framing
};

extern template class Exchange<TcpStream>;
extern template class Exchange<ByteStream>;

}  // namespace peldor::base::http::engine
