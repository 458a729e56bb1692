#include "base/http/server/h2_session.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>

#include "base/http/server/response_head.h"

// GCC 12 pairs the coroutine frame's aligned allocation with the frame's own sized delete only
// after inlining both, and then reports them as mismatched although Asio allocates and frees the
// frame through the same pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace peldor::base::http::engine {
namespace {

// The bytes one socket write takes at most; nghttp2 keeps the rest of its frames until then.
constexpr std::size_t kWriteBatchBytes = 128 * 1024;
// DATA below this size is copied into the write's own buffer rather than referred to: one buffer
// of a few small pieces costs less to send than many.
constexpr std::size_t kCopyBelow = 1024;
// Of a request's HTTP/1.1 form: the request line but its method and target, with the empty line
// that ends the header; a field line but its name and value; what joins two cookies.
constexpr std::uint64_t kRequestLineAndEnd = std::string_view("  HTTP/1.1\r\n\r\n").size();
constexpr std::uint64_t kFieldLine = std::string_view(": \r\n").size();
constexpr std::uint64_t kCookieJoin = std::string_view("; ").size();

H2Session& Of(void* self) { return *static_cast<H2Session*>(self); }

// The bytes the field `name: value` adds to the HTTP/1.1 form of the request `r` has so far, so
// that the header limit refuses the same requests over either framing: the method and the
// target their own to the request line, ":authority" a Host field, a cookie after the first one
// "; " and itself (a handler sees the cookies in one field), any other field its line; the other
// pseudo-fields nothing.
std::uint64_t Http11Bytes(std::string_view name, std::string_view value, const Request& r) {
  if (name == ":method" || name == ":path") return value.size();
  if (name == ":authority") {
    return r.header.Has("Host") ? 0 : std::string_view("host").size() + kFieldLine + value.size();
  }
  if (name == "cookie" && r.header.Has("cookie")) return kCookieJoin + value.size();
  if (name.empty() || name.front() != ':') return name.size() + kFieldLine + value.size();
  return 0;
}

std::string_view Text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// True while the stream's request is still arriving.
bool Receiving(const H2Stream& stream) {
  return !stream.dispatched && !stream.closed.load(std::memory_order_relaxed);
}

}  // namespace

H2Session::H2Session(ServerCore& core, const ListenerConfig& config, ByteStream& stream,
                     IoExecutor executor, const Request& connection)
    : core_(core),
      config_(config),
      stream_(stream),
      executor_(executor),
      connection_(connection),
      idle_timer_(executor),
      write_timer_(executor) {
  nghttp2_session_server_new2(&session_, Callbacks(), this, Options());
}

H2Session::~H2Session() { nghttp2_session_del(session_); }

nghttp2_option* H2Session::Options() {
  // Made once and never freed, as the callbacks.
  static nghttp2_option* const options = [] {
    nghttp2_option* o = nullptr;
    nghttp2_option_new(&o);
    // The windows open as the session takes bodies in (Credit), not as bytes arrive.
    nghttp2_option_set_no_auto_window_update(o, 1);
    return o;
  }();
  return options;
}

nghttp2_session_callbacks* H2Session::Callbacks() {
  // Made once and never freed: every session of the process shares them.
  static nghttp2_session_callbacks* const callbacks = [] {
    nghttp2_session_callbacks* cb = nullptr;
    nghttp2_session_callbacks_new(&cb);
    nghttp2_session_callbacks_set_send_callback(cb, OnSend);
    nghttp2_session_callbacks_set_send_data_callback(cb, OnSendData);
    nghttp2_session_callbacks_set_on_begin_headers_callback(cb, OnBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(cb, OnHeader);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cb, OnFrameRecv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, OnDataChunk);
    nghttp2_session_callbacks_set_on_frame_send_callback(cb, OnFrameSend);
    nghttp2_session_callbacks_set_on_stream_close_callback(cb, OnStreamClose);
    return cb;
  }();
  return callbacks;
}

asio::awaitable<void> H2Session::Run() {
  const nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxConcurrentStreams},
      {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE,
       static_cast<uint32_t>(std::min<std::uint64_t>(config_.max_header_bytes, UINT32_MAX))},
  };
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  if (core_.ShuttingDown()) GoAway(NGHTTP2_NO_ERROR);
  ArmIdle();
  Pump();
  bool client_gone = false;
  while (!closing_ && !Over()) {
    reading_ = true;
    auto [ec, n] = co_await stream_.async_read_some(asio::buffer(in_), kTuple);
    reading_ = false;
    if (ec) {
      client_gone = ec != asio::error::operation_aborted;
      break;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(in_.data());
    if (nghttp2_session_mem_recv(session_, data, n) < 0) {
      // Input nghttp2 does not answer by itself (a wrong preface): the connection ends as for
      // any other malformed input.
      nghttp2_session_terminate_session(session_, NGHTTP2_PROTOCOL_ERROR);
    }
    Pump();
  }
  closing_ = true;
  idle_timer_.cancel();
  if (client_gone && writing_) stream_.cancel();  // nobody reads what is left
  if (writing_) {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) { write_waiter_.emplace(std::move(handler)); }, asio::use_awaitable);
  }
  const Error cause = client_gone ? Error::New("client disconnected") : Canceled;
  for (auto& [id, stream] : streams_) {
    stream->closed.store(true, std::memory_order_release);
    if (stream->job_running) stream->cancel(cause);
    for (H2Stream::Chunk& chunk : stream->chunks) {
      if (chunk.written) std::exchange(chunk.written, nullptr)->set_value(false);
    }
  }
  stream_timers_.clear();
  if (jobs_running_ > 0) {
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
        [this](auto handler) { jobs_waiter_.emplace(std::move(handler)); }, asio::use_awaitable);
  }
  streams_.clear();
  writing_streams_.clear();
}

void H2Session::Stop(bool force) {
  if (closing_) return;
  if (force) {
    stream_.cancel();
    return;
  }
  GoAway(NGHTTP2_NO_ERROR);
  Pump();
}

void H2Session::GoAway(std::uint32_t code) {
  // The frame names the last stream begun so far; nghttp2 refuses the streams above it once the
  // frame has gone, and until then OnBeginHeaders leaves them alone.
  if (code != NGHTTP2_NO_ERROR) {
    stopping_ = true;
    nghttp2_session_terminate_session(session_, code);
    return;
  }
  if (stopping_) return;
  stopping_ = true;
  nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE,
                        nghttp2_session_get_last_proc_stream_id(session_), NGHTTP2_NO_ERROR,
                        nullptr, 0);
}

H2Stream* H2Session::Find(std::int32_t id) {
  auto it = streams_.find(id);
  return it == streams_.end() ? nullptr : it->second.get();
}

// --- Receiving.

int H2Session::OnBeginHeaders(nghttp2_session* session, const nghttp2_frame* frame, void* self) {
  if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  H2Session& s = Of(self);
  // A stream above the GOAWAY's last one: the client may send it again as never processed.
  if (s.stopping_) return 0;
  if (s.streams_.size() >= kMaxConcurrentStreams) {
    // nghttp2 counts the streams it has open; here a stream counts until its handler has
    // returned, though the client may have reset it.
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, frame->hd.stream_id,
                              NGHTTP2_REFUSED_STREAM);
    return 0;
  }
  auto stream = std::make_shared<H2Stream>(s, frame->hd.stream_id);
  stream->header_bytes = kRequestLineAndEnd;
  Request& r = stream->request;
  r.remote_address = s.connection_.remote_address;
  r.local_address = s.connection_.local_address;
  r.peer_certificate_der = s.connection_.peer_certificate_der;
  r.tls = true;
  r.version = 20;
  s.streams_[stream->id()] = stream;
  s.served_one_ = true;
  s.idle_timer_.cancel();
  stream->read_left = s.config_.read_timeout;
  s.RunReadClock(*stream);
  return 0;
}

int H2Session::OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                        size_t namelen, const uint8_t* value, size_t valuelen, uint8_t,
                        void* self) {
  if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  H2Session& s = Of(self);
  H2Stream* stream = s.Find(frame->hd.stream_id);
  if (stream == nullptr || stream->header_too_large) return 0;
  const std::string_view n = Text(name, namelen);
  const std::string_view v = Text(value, valuelen);
  Request& r = stream->request;
  stream->header_bytes += Http11Bytes(n, v, r);
  if (stream->header_bytes > s.config_.max_header_bytes) {
    stream->header_too_large = true;
    return 0;
  }
  if (n == ":method") {
    r.method.assign(v);
  } else if (n == ":path") {
    r.target.assign(v);
  } else if (n == ":authority") {
    // The host the request is for, where an HTTP/1.1 request names it.
    if (!r.header.Has("Host")) r.header.Add("host", v);
  } else if (n == "cookie" && r.header.Has("cookie")) {
    // HTTP/2 may split the cookies over fields; a handler sees them in one, as over HTTP/1.1.
    r.header.Set("cookie", r.header.Get("cookie") + "; " + std::string(v));
  } else if (n.empty() || n.front() != ':') {
    r.header.Add(n, v);
  }
  return 0;
}

int H2Session::OnFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* self) {
  H2Session& s = Of(self);
  H2Stream* stream = s.Find(frame->hd.stream_id);
  if (stream == nullptr) {
    // A stream refused as it began, reset by the client all the same.
    if (frame->hd.type == NGHTTP2_RST_STREAM) s.CountUnansweredReset();
    return 0;
  }
  const bool end = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
  switch (frame->hd.type) {
    case NGHTTP2_HEADERS:
      stream->header_done = true;
      if (end) {
        stream->request_done = true;
        s.Dispatch(*stream);
      } else if (stream->header_too_large) {
        s.Dispatch(*stream);
      } else if (frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
        // A body announced over the limit is refused before it comes.
        const std::string length = stream->request.header.Get("content-length");
        std::uint64_t declared = 0;
        const auto [end_of_number, ec] =
            std::from_chars(length.data(), length.data() + length.size(), declared);
        if (ec == std::errc() && declared > s.config_.max_body_bytes) {
          stream->body_too_large = true;
          s.Dispatch(*stream);
        }
      }
      break;
    case NGHTTP2_DATA:
      if (end) {
        stream->request_done = true;
        s.Dispatch(*stream);
      }
      break;
    case NGHTTP2_RST_STREAM:
      stream->reset_by_client = true;
      break;
    default:
      break;
  }
  return 0;
}

int H2Session::OnDataChunk(nghttp2_session* session, uint8_t, int32_t stream_id,
                           const uint8_t* data, size_t len, void* self) {
  H2Session& s = Of(self);
  // The connection's window opens again at once: the streams' windows bound what it holds.
  nghttp2_session_consume_connection(session, len);
  H2Stream* stream = s.Find(stream_id);
  if (stream == nullptr || stream->dispatched) return 0;
  std::string& body = stream->request.body;
  if (body.size() + len > s.config_.max_body_bytes) {
    stream->body_too_large = true;
    s.Dispatch(*stream);
    return 0;
  }
  body.append(reinterpret_cast<const char*>(data), len);
  stream->uncredited += len;
  s.held_ += len;
  if (s.config_.on_h2_body_bytes) s.config_.on_h2_body_bytes(s.held_);
  s.Credit();
  // The client can send nothing more until the session gives room: its time does not run.
  if (s.WindowUsedUp(stream_id)) s.StopReadClock(*stream);
  return 0;
}

int H2Session::OnStreamClose(nghttp2_session*, int32_t stream_id, uint32_t error_code, void* self) {
  H2Session& s = Of(self);
  H2Stream* stream = s.Find(stream_id);
  if (stream == nullptr) return 0;
  if (stream->reset_by_client && !stream->answered) s.CountUnansweredReset();
  s.Closed(*stream, error_code);
  if (!stream->job_running) s.Forget(*stream);
  return 0;
}

void H2Session::CountUnansweredReset() {
  if (++unanswered_resets_ > kResetFloodStreams) GoAway(NGHTTP2_ENHANCE_YOUR_CALM);
}

void H2Session::Closed(H2Stream& stream, std::uint32_t code) {
  stream.closed.store(true, std::memory_order_release);
  if (stream.job_running) {
    stream.cancel(code == NGHTTP2_NO_ERROR && stream.answered
                      ? Canceled
                      : Error::New("http2: stream reset, code " + std::to_string(code)));
  }
  // Chunks not yet framed never go; the ones in the current write are released after it.
  for (std::size_t i = stream.framing; i < stream.chunks.size(); ++i) {
    if (stream.chunks[i].written)
      std::exchange(stream.chunks[i].written, nullptr)->set_value(false);
  }
  stream_timers_.erase(stream.id());
}

void H2Session::Forget(H2Stream& stream) {
  const std::int32_t id = stream.id();
  ReleaseBody(stream);
  stream_timers_.erase(id);
  streams_.erase(id);  // may destroy the stream
  // The last stream may go after its close, once its handler has returned: the idle time-out
  // starts then.
  ArmIdle();
}

void H2Session::ReleaseBody(H2Stream& stream) {
  const std::uint64_t size = stream.request.body.size();
  held_ -= size;
  if (stream.body_handed) handed_ -= size;
  stream.body_handed = false;
  std::string().swap(stream.request.body);
  Credit();
}

void H2Session::Credit() {
  H2Stream* credited = credited_ == 0 ? nullptr : Find(credited_);
  if (credited == nullptr || !Receiving(*credited)) {
    credited = nullptr;
    credited_ = 0;
    for (const auto& [id, stream] : streams_) {
      if (Receiving(*stream) && WindowUsedUp(id)) {
        credited = stream.get();
        credited_ = id;
        break;
      }
    }
    if (credited == nullptr) return;
  }
  if (credited->uncredited == 0 ||
      handed_ + credited->request.body.size() > config_.max_body_bytes) {
    return;
  }
  nghttp2_session_consume_stream(session_, credited_, credited->uncredited);
  credited->uncredited = 0;
  RunReadClock(*credited);
}

bool H2Session::WindowUsedUp(std::int32_t id) const {
  return nghttp2_session_get_stream_local_window_size(session_, id) == 0;
}

// --- Answering.

void H2Session::Dispatch(H2Stream& stream) {
  if (stream.dispatched) return;
  stream.dispatched = true;
  stream_timers_.erase(stream.id());
  if (stream.header_too_large || stream.body_too_large) {
    ReleaseBody(stream);
    if (stream.header_too_large) return Refuse(stream, 431, kHeaderTooLarge);
    return Refuse(stream, 413, kBodyTooLarge);
  }
  // The body stays the handler's until it returns; the next stream's may come meanwhile.
  stream.body_handed = true;
  handed_ += stream.request.body.size();
  Credit();
  Request& r = stream.request;
  const std::string_view target = r.target;
  const std::size_t q = target.find('?');
  r.path.assign(target.substr(0, q));
  if (q != std::string_view::npos) r.query.assign(target.substr(q + 1));
  // Without keep-alive the connection serves this stream and closes.
  if (!config_.keep_alive) GoAway(NGHTTP2_NO_ERROR);

  auto [ctx, cancel] = WithCancelCause(core_.root);
  stream.ctx = std::move(ctx);
  stream.cancel = std::move(cancel);
  if (config_.write_timeout > Duration::zero()) {
    ArmStreamTimer(stream, config_.write_timeout, NGHTTP2_INTERNAL_ERROR);
  }
  const bool may_block = core_.config.handler_may_block ||
                         (core_.config.request_may_block && core_.config.request_may_block(r));
  if (!may_block) {
    stream.Begin(H2Stream::Mode::kDeferred);
    Finish(stream, RunHandler(core_, stream.ctx, r, stream));
    return;
  }
  stream.Begin(H2Stream::Mode::kPosted);
  if (Error err = stream.StartJob(streams_[stream.id()], shared_from_this())) {
    ReportNoThread(err);
    stream.cancel(Canceled);
    return Refuse(stream, 503, kNoThread);
  }
  ++jobs_running_;
}

void H2Session::Refuse(H2Stream& stream, int status, std::string_view text) {
  Header fields;
  fields.Set("Content-Type", kPlainText);
  stream.chunks.push_back({std::string(text)});
  stream.body_ended = true;
  SubmitHead(stream, status, fields, {}, text.size(), false);
}

void H2Session::JobDone(H2Stream& stream, bool handler_ok) {
  --jobs_running_;
  stream.job_running = false;
  Finish(stream, handler_ok);
  if (stream.closed.load(std::memory_order_relaxed)) Forget(stream);
  if (jobs_running_ == 0 && jobs_waiter_) {
    auto waiter = std::move(*jobs_waiter_);
    jobs_waiter_.reset();
    std::move(waiter)();
    return;
  }
  Pump();
}

void H2Session::Finish(H2Stream& stream, bool handler_ok) {
  if (stream.cancel) stream.cancel(Canceled);
  ReleaseBody(stream);
  if (stream.closed.load(std::memory_order_relaxed)) return;
  if (stream.aborted() || (stream.streaming() && !handler_ok)) {
    // What was flushed still goes, then the stream is reset: the client sees an answer cut
    // short, never a false end, and the connection's other streams go on.
    if (!stream.head_submitted) return Reset(stream, NGHTTP2_INTERNAL_ERROR);
    stream.reset_when_sent = true;
    nghttp2_session_resume_data(session_, stream.id());
    return;
  }
  if (stream.streaming()) {
    Enqueue(stream, stream.TakePending(), nullptr);
    stream.body_ended = true;
    nghttp2_session_resume_data(session_, stream.id());
    return;
  }
  const bool head = stream.head_request();
  if (!handler_ok) {
    if (!head) return Refuse(stream, 500, kFailureBody);
    Header fields;
    fields.Set("Content-Type", kPlainText);
    const bool unknown = stream.answer_header().Has("Content-Length") || stream.written() == 0;
    SubmitHead(stream, 500, fields, {},
               unknown ? std::nullopt : std::optional<std::uint64_t>(stream.written()), true);
    return;
  }
  const int status = stream.status();
  std::string body = stream.TakePending();
  std::string_view sniffed;
  if (BodyAllowed(status) && stream.written() > 0) sniffed = SniffContentType(head ? "" : body);
  std::optional<std::uint64_t> length;
  if (head) {
    if (stream.written() > 0) length = stream.written();
  } else if (BodyAllowed(status)) {
    length = body.size();
  }
  const bool no_body = head || body.empty();
  if (!no_body) {
    stream.chunks.push_back({std::move(body)});
    stream.body_ended = true;
  }
  SubmitHead(stream, status, stream.answer_header(), sniffed, length, no_body);
}

void H2Session::SubmitHead(H2Stream& stream, int status, const Header& fields,
                           std::string_view sniffed, std::optional<std::uint64_t> length,
                           bool no_body) {
  head_.Build(status, fields, sniffed, length);
  nghttp2_data_provider body{};
  body.source.ptr = &stream;
  body.read_callback = ReadBody;
  nghttp2_submit_response(session_, stream.id(), head_.data(), head_.size(),
                          no_body ? nullptr : &body);
  stream.head_submitted = true;
}

void H2Session::Enqueue(H2Stream& stream, std::string chunk, std::promise<bool>* written) {
  if (!stream.head_submitted) {
    // A streamed answer: its length is not known, and a body it may not have is never sent.
    const bool body = BodyAllowed(stream.status()) && !stream.head_request();
    SubmitHead(stream, stream.status(), stream.answer_header(), {}, std::nullopt, !body);
    if (!body) stream.body_ended = true;
  }
  if (chunk.empty() || stream.body_ended) {
    if (written) written->set_value(true);
    return;
  }
  stream.chunks.push_back({std::move(chunk), 0, written});
  nghttp2_session_resume_data(session_, stream.id());
}

void H2Session::QueueChunk(H2Stream& stream, std::string chunk) {
  Enqueue(stream, std::move(chunk), nullptr);
}

void H2Session::SendChunk(H2Stream& stream, std::string chunk, std::promise<bool>* written) {
  if (closing_ || stream.closed.load(std::memory_order_relaxed)) {
    written->set_value(false);
    return;
  }
  Enqueue(stream, std::move(chunk), written);
  Pump();
}

void H2Session::Reset(H2Stream& stream, std::uint32_t code) {
  nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream.id(), code);
}

ssize_t H2Session::ReadBody(nghttp2_session*, int32_t, uint8_t*, size_t length, uint32_t* flags,
                            nghttp2_data_source* source, void*) {
  H2Stream& stream = *static_cast<H2Stream*>(source->ptr);
  if (stream.framing == stream.chunks.size()) {
    if (stream.body_ended) {
      *flags |= NGHTTP2_DATA_FLAG_EOF;
      return 0;
    }
    // nghttp2 resets the stream with INTERNAL_ERROR.
    if (stream.reset_when_sent) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    return NGHTTP2_ERR_DEFERRED;
  }
  const H2Stream::Chunk& chunk = stream.chunks[stream.framing];
  const std::size_t n = std::min(length, chunk.bytes.size() - chunk.framed);
  *flags |= NGHTTP2_DATA_FLAG_NO_COPY;
  if (stream.body_ended && stream.framing + 1 == stream.chunks.size() &&
      chunk.framed + n == chunk.bytes.size()) {
    *flags |= NGHTTP2_DATA_FLAG_EOF;
  }
  return static_cast<ssize_t>(n);
}

// --- Sending.

ssize_t H2Session::OnSend(nghttp2_session*, const uint8_t* data, size_t length, int, void* self) {
  H2Session& s = Of(self);
  if (s.out_bytes_ >= kWriteBatchBytes) return NGHTTP2_ERR_WOULDBLOCK;
  s.Copy(data, length);
  return static_cast<ssize_t>(length);
}

int H2Session::OnSendData(nghttp2_session*, nghttp2_frame*, const uint8_t* framehd, size_t length,
                          nghttp2_data_source* source, void* self) {
  H2Session& s = Of(self);
  if (s.out_bytes_ >= kWriteBatchBytes) return NGHTTP2_ERR_WOULDBLOCK;
  H2Stream& stream = *static_cast<H2Stream*>(source->ptr);
  H2Stream::Chunk& chunk = stream.chunks[stream.framing];
  s.Copy(framehd, 9);
  const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.bytes.data()) + chunk.framed;
  if (length < kCopyBelow) {
    s.Copy(bytes, length);
  } else {
    s.pieces_.push_back({reinterpret_cast<const char*>(bytes), 0, length});
    s.out_bytes_ += length;
  }
  chunk.framed += length;
  if (chunk.framed == chunk.bytes.size()) ++stream.framing;
  if (!stream.in_write) {
    stream.in_write = true;
    s.writing_streams_.push_back(stream.shared_from_this());
  }
  return 0;
}

int H2Session::OnFrameSend(nghttp2_session* session, const nghttp2_frame* frame, void* self) {
  if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
  if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) == 0) return 0;
  H2Session& s = Of(self);
  H2Stream* stream = s.Find(frame->hd.stream_id);
  if (stream == nullptr) return 0;
  stream->answered = true;
  if (s.unanswered_resets_ > 0) --s.unanswered_resets_;
  // An answer given before its request had arrived whole (a refused body): the client need not
  // send the rest.
  if (!stream->request_done) {
    nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, stream->id(), NGHTTP2_NO_ERROR);
  }
  return 0;
}

void H2Session::Copy(const uint8_t* data, std::size_t size) {
  if (!pieces_.empty() && pieces_.back().external == nullptr &&
      pieces_.back().offset + pieces_.back().size == out_.size()) {
    pieces_.back().size += size;
  } else {
    pieces_.push_back({nullptr, out_.size(), size});
  }
  out_.append(reinterpret_cast<const char*>(data), size);
  out_bytes_ += size;
}

void H2Session::Pump() {
  if (writing_ || closing_) return;
  if (nghttp2_session_send(session_) != 0) {
    // Only a failure of nghttp2 itself (out of memory): nothing more can be sent.
    closing_ = true;
    EndRead();
    return;
  }
  if (pieces_.empty()) {
    if (Over()) EndRead();
    return;
  }
  buffers_.clear();
  for (const Piece& piece : pieces_) {
    buffers_.emplace_back(piece.external ? piece.external : out_.data() + piece.offset, piece.size);
  }
  writing_ = true;
  if (config_.write_timeout > Duration::zero()) {
    // A client that takes nothing for so long holds the connection no longer.
    write_timer_.expires_after(config_.write_timeout);
    write_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
      if (!ec && self->writing_) self->stream_.cancel();
    });
  }
  asio::async_write(stream_, buffers_,
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                      self->OnWritten(ec);
                    });
}

void H2Session::OnWritten(boost::system::error_code ec) {
  writing_ = false;
  write_timer_.cancel();
  pieces_.clear();
  out_.clear();
  out_bytes_ = 0;
  ReleaseWritten(!ec);
  if (write_waiter_) {
    auto waiter = std::move(*write_waiter_);
    write_waiter_.reset();
    std::move(waiter)();
    return;
  }
  if (ec) {
    // The client is gone or stuck: the connection ends.
    closing_ = true;
    stream_.cancel();
    return;
  }
  Pump();
}

void H2Session::ReleaseWritten(bool ok) {
  for (const std::shared_ptr<H2Stream>& stream : writing_streams_) {
    stream->in_write = false;
    while (stream->framing > 0) {
      H2Stream::Chunk& chunk = stream->chunks.front();
      if (chunk.written) chunk.written->set_value(ok);
      stream->chunks.pop_front();
      --stream->framing;
    }
  }
  writing_streams_.clear();
}

bool H2Session::Over() const {
  return !writing_ && nghttp2_session_want_read(session_) == 0 &&
         nghttp2_session_want_write(session_) == 0;
}

void H2Session::EndRead() {
  if (reading_ && !writing_) stream_.cancel();
}

// --- Time-outs.

void H2Session::ArmIdle() {
  if (closing_ || !streams_.empty()) return;
  const Duration header_limit =
      config_.read_timeout > Duration::zero() ? config_.read_timeout : config_.header_timeout;
  const Duration limit = !served_one_                              ? header_limit
                         : config_.idle_timeout > Duration::zero() ? config_.idle_timeout
                                                                   : config_.read_timeout;
  if (limit <= Duration::zero()) return;
  idle_timer_.expires_after(limit);
  idle_timer_.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (ec || self->closing_ || !self->streams_.empty()) return;
    self->GoAway(NGHTTP2_NO_ERROR);
    self->Pump();
  });
}

void H2Session::ArmStreamTimer(H2Stream& stream, Duration limit, std::uint32_t code) {
  auto& timer = stream_timers_[stream.id()];
  timer = std::make_unique<asio::steady_timer>(executor_, limit);
  timer->async_wait(
      [self = shared_from_this(), id = stream.id(), code](boost::system::error_code ec) {
        if (ec || self->closing_) return;
        H2Stream* late = self->Find(id);
        if (late == nullptr || late->closed.load(std::memory_order_relaxed)) return;
        // The read time-out holds until the request is in, the write time-out until the answer is.
        if (code == NGHTTP2_CANCEL) {
          // A wait that had ended when its clock stopped may still come: the clock decides.
          if (late->dispatched || !late->read_since ||
              std::chrono::steady_clock::now() - *late->read_since < late->read_left) {
            return;
          }
          self->ReadTimedOut(*late);
        } else {
          if (late->answered) return;
          self->Reset(*late, code);
        }
        self->Pump();
      });
}

void H2Session::RunReadClock(H2Stream& stream) {
  if (config_.read_timeout <= Duration::zero() || stream.read_since) return;
  stream.read_since = std::chrono::steady_clock::now();
  ArmStreamTimer(stream, stream.read_left, NGHTTP2_CANCEL);
}

void H2Session::StopReadClock(H2Stream& stream) {
  if (!stream.read_since) return;
  stream.read_left -= std::chrono::steady_clock::now() - *stream.read_since;
  stream.read_since.reset();
  stream_timers_.erase(stream.id());
}

void H2Session::ReadTimedOut(H2Stream& stream) {
  if (!core_.config.handler_answers_unreadable_body || !stream.header_done) {
    return Reset(stream, NGHTTP2_CANCEL);
  }
  // Answered rather than reset: the client learns why, and the stream's end follows the answer.
  stream.request.body_error =
      Error::New("unreadable request body: not whole within the read time-out");
  Dispatch(stream);
}

}  // namespace peldor::base::http::engine

#pragma GCC diagnostic pop
