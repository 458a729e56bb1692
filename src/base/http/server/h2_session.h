// HTTP/2 on a TLS connection of the server engine whose client chose "h2": nghttp2 does the
// framing, and each stream's request goes to the same handlers, in the same way, as an HTTP/1.1
// request does (h2_stream.h). What the listener's configuration sets holds per connection and
// per stream:
// - the header limit is advertised as SETTINGS_MAX_HEADER_LIST_SIZE, and a header block whose
//   request, written as HTTP/1.1, would be over it is answered 431 on its stream, so a request is
//   refused by both framings or by neither; a body over the body limit is answered 413 on its
//   stream;
// - a connection holds about one body limit of request bodies, however many streams send one:
//   flow control follows what the session has taken in, and a stream whose client sends nothing
//   holds back no other (see Credit);
// - the read time-out bounds the arrival of a stream's request, counting only the client's time
//   (it stands still while the stream's window is used up and the session gives no more), the
//   write time-out the sending of its answer (counted from the end of its request), each
//   resetting that stream alone; with ServerConfig::handler_answers_unreadable_body a stream
//   whose header has come but whose body is not whole at its read time-out goes to the handler
//   instead, with Request::body_error set, and is answered; a socket write stuck for the write
//   time-out ends the connection; a connection with no stream open closes after the idle
//   time-out (before its first request, after the header time-out);
// - a connection whose listener has keep-alive off serves its first stream and closes;
// - a stream's request context ends when the stream is reset, when the client goes away, or when
//   its handler returns; a handler that throws gets 500 on its stream when nothing was sent, and a
//   streamed answer that cannot be finished (an abort, a failed handler) resets its stream with
//   INTERNAL_ERROR, as HTTP/1.1 closes its connection: the other streams go on;
// - at most 100 streams are served at once (SETTINGS_MAX_CONCURRENT_STREAMS), a stream counting
//   until its handler has returned even when the client has reset it; further ones are refused
//   (REFUSED_STREAM), and a stream closed before its handler starts runs none; a client that
//   keeps resetting streams before they are answered gets GOAWAY with ENHANCE_YOUR_CALM; bad
//   input ends the connection with GOAWAY and PROTOCOL_ERROR (COMPRESSION_ERROR for a header
//   block that does not decode);
// - a graceful stop sends GOAWAY and lets the streams in flight finish; once a GOAWAY is decided
//   no stream above the last one it announces reaches a handler, so every stream the client may
//   send again as unprocessed was not processed.
//
// Threads: everything here runs on the connection's I/O thread, except the handlers that may
// block (h2_stream.h). Internal to the engine.
#pragma once

#include <nghttp2/nghttp2.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/http/server/exchange.h"
#include "base/http/server/h2_head.h"
#include "base/http/server/h2_stream.h"
#include "base/http/server/server_core.h"

namespace peldor::base::http::engine {

class H2Session final : public std::enable_shared_from_this<H2Session> {
 public:
  // The streams served at once, as advertised.
  static constexpr std::uint32_t kMaxConcurrentStreams = 100;
  // Streams the client may reset before their answer has gone, beyond the ones it lets be
  // answered, before the connection is taken for a reset flood.
  static constexpr int kResetFloodStreams = 200;

  // `connection` carries what every request of the connection shares: the two ends, the TLS flag
  // and the client's certificate.
  H2Session(ServerCore& core, const ListenerConfig& config, ByteStream& stream, IoExecutor executor,
            const Request& connection);
  ~H2Session();
  H2Session(const H2Session&) = delete;
  H2Session& operator=(const H2Session&) = delete;

  // Serves the connection until it is to close. When it returns, no handler of the connection
  // runs any more and nothing refers to the stream.
  asio::awaitable<void> Run();

  // Stops taking new streams (GOAWAY) and closes once the streams in flight have finished; with
  // `force`, closes at once.
  void Stop(bool force);

  // --- For the streams.
  ServerCore& core() { return core_; }
  IoExecutor executor() const { return executor_; }
  // A chunk flushed by a handler that never blocks (on this thread): queued, with the head
  // when it is the first.
  void QueueChunk(H2Stream& stream, std::string chunk);
  // A chunk flushed by a posted handler, sent from this thread; `written` is told when it has
  // gone or the stream closed first.
  void SendChunk(H2Stream& stream, std::string chunk, std::promise<bool>* written);
  // A posted handler has returned: the rest of its answer goes.
  void JobDone(H2Stream& stream, bool handler_ok);

 private:
  // One piece of the next socket write: bytes of out_ or, without a copy, of a stream's chunk.
  struct Piece {
    const char* external = nullptr;  // null: out_ from `offset` on
    std::size_t offset = 0;
    std::size_t size = 0;
  };

  // nghttp2's options and callbacks, with the session as user data.
  static nghttp2_option* Options();
  static nghttp2_session_callbacks* Callbacks();
  static ssize_t OnSend(nghttp2_session*, const uint8_t* data, size_t length, int, void* self);
  static int OnSendData(nghttp2_session*, nghttp2_frame* frame, const uint8_t* framehd,
                        size_t length, nghttp2_data_source* source, void* self);
  static int OnBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t, void* self);
  static int OnFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int OnDataChunk(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data,
                         size_t len, void* self);
  static int OnFrameSend(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int OnStreamClose(nghttp2_session*, int32_t stream_id, uint32_t error_code, void* self);
  static ssize_t ReadBody(nghttp2_session*, int32_t stream_id, uint8_t*, size_t length,
                          uint32_t* flags, nghttp2_data_source* source, void* self);

  H2Stream* Find(std::int32_t id);

  // A request has arrived whole (or was refused on the way): it is answered.
  void Dispatch(H2Stream& stream);
  // Answers with a short plain text of the engine's own: a refused request (431, 413) or a
  // handler's failure (500).
  void Refuse(H2Stream& stream, int status, std::string_view text);
  // The handler has returned: the whole answer, or the end of the streamed one.
  void Finish(H2Stream& stream, bool handler_ok);
  // The answer's head (see H2Head), with the body to come from the stream's chunks unless
  // `no_body`.
  void SubmitHead(H2Stream& stream, int status, const Header& fields, std::string_view sniffed,
                  std::optional<std::uint64_t> length, bool no_body);
  // Queues a chunk of a streamed answer, submitting the head first when it has not gone.
  void Enqueue(H2Stream& stream, std::string chunk, std::promise<bool>* written);
  void Reset(H2Stream& stream, std::uint32_t code);
  // The stream has closed (nghttp2 is done with it): its handler's context ends and what waits
  // on it is told.
  void Closed(H2Stream& stream, std::uint32_t code);
  // The client reset a stream before its answer went: too many such streams are a flood.
  void CountUnansweredReset();
  // Drops a stream nothing works on any more.
  void Forget(H2Stream& stream);
  // The stream's body is no longer needed (its handler has returned, or it was refused): its
  // bytes no longer count against the connection's budget.
  void ReleaseBody(H2Stream& stream);
  // Beyond its first window one stream at a time has its window opened again for the bytes it
  // has sent: the oldest still receiving whose window is used up (one that has sent nothing, or
  // still has room, waits for its own client and holds no place), until its body is handed over
  // or the stream ends, and while the bodies held for handlers and its own come to no more than
  // one body limit. The other streams' bodies wait within their first windows, so no two
  // part-sent bodies fill the budget together and some stream can always finish its body. The
  // price: a stream whose client stops part-way beyond its first window holds the others until
  // its read time-out.
  void Credit();
  // True when the client may send no more of the stream's body until its window is opened.
  bool WindowUsedUp(std::int32_t id) const;

  // Hands what nghttp2 has to send to the socket, one write at a time.
  void Pump();
  // Appends bytes of a frame to the next write.
  void Copy(const uint8_t* data, std::size_t size);
  void OnWritten(boost::system::error_code ec);
  // After a write: the chunks it took whole are released, and their waiters told `ok`.
  void ReleaseWritten(bool ok);
  // True when the session has nothing more to do: the connection closes.
  bool Over() const;
  // Ends the read that waits for the client, so Run can finish.
  void EndRead();

  void ArmIdle();
  void ArmStreamTimer(H2Stream& stream, Duration limit, std::uint32_t code);
  // The stream's read time-out runs (the client may send), or stands still (it may not).
  void RunReadClock(H2Stream& stream);
  void StopReadClock(H2Stream& stream);
  // The stream's request was not whole within its read time-out: reset, or with the body's
  // failure handed to the handler (ServerConfig::handler_answers_unreadable_body).
  void ReadTimedOut(H2Stream& stream);
  void GoAway(std::uint32_t code);

  ServerCore& core_;
  const ListenerConfig& config_;
  ByteStream& stream_;
  const IoExecutor executor_;
  const Request& connection_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, std::shared_ptr<H2Stream>> streams_;
  std::map<std::int32_t, std::unique_ptr<asio::steady_timer>> stream_timers_;
  asio::steady_timer idle_timer_;
  asio::steady_timer write_timer_;

  std::string out_;
  std::vector<Piece> pieces_;
  std::vector<asio::const_buffer> buffers_;
  std::vector<std::shared_ptr<H2Stream>> writing_streams_;
  std::size_t out_bytes_ = 0;  // bytes of the pieces
  H2Head head_;
  bool writing_ = false;
  bool reading_ = false;
  bool closing_ = false;   // nothing more is sent: the connection ends
  bool stopping_ = false;  // GOAWAY decided: no new stream is taken
  bool served_one_ = false;
  int jobs_running_ = 0;
  int unanswered_resets_ = 0;
  std::uint64_t held_ = 0;     // bytes of request bodies the connection holds
  std::uint64_t handed_ = 0;   // of these, the bytes of whole requests handed to handlers
  std::int32_t credited_ = 0;  // the stream credited beyond its first window (0: none)
  std::optional<asio::any_completion_handler<void()>> jobs_waiter_;
  std::optional<asio::any_completion_handler<void()>> write_waiter_;
  std::array<char, 16384> in_{};
};

}  // namespace peldor::base::http::engine
