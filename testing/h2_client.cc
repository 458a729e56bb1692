/*
 * Talks to a server on the loopback address over one blocking TLS link, in two ways. H2Client
 * gives the bytes it reads to an nghttp2 session, whose callbacks sort them into one reply per
 * stream; requests are only queued by Submit, and answers come in only while RunUntil runs, which
 * Wait and AwaitEnd call. H2Wire goes round the session: it builds and splits frames itself and
 * keeps only the two header compression states, so the order in which header blocks are made and
 * decoded matters. Both tell a wait that ran out from an ended connection by the link's closed
 * flag.
 */
#include "testing/h2_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace peldor::testing {
namespace {

// Used twice: as the socket's limit for a single receive and as RunUntil's limit for the whole
// wait. RunUntil looks at its own limit only when nothing is readable, so a server that keeps
// sending is not cut off.
constexpr int kReadLimitSeconds = 30;

// Drops const because the nghttp2 and OpenSSL calls here want plain byte pointers. The pointer is
// good only while the string lives unchanged; H2Wire::Get also lets nghttp2 write through it, into
// a string that is not const.
uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<uint8_t*>(const_cast<char*>(text.data()));
}

// Points into both strings without copying, so they must outlive the call that takes the field.
// That is why Submit and Get keep even the fixed names in local strings.
nghttp2_nv Field(const std::string& name, const std::string& value) {
  return {Bytes(name), Bytes(value), name.size(), value.size(), NGHTTP2_NV_FLAG_NONE};
}

// Holds SIGPIPE back on this thread while OpenSSL may write to a socket the server has closed:
// the write fails instead of ending the test, and the signal it raised is taken before SIGPIPE is
// let through again.
class QuietPipe {
 public:
  QuietPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~QuietPipe() {
    // If the thread had SIGPIPE blocked already, a pending one may not be ours and is left alone.
    // Otherwise pending ones are taken with a zero timeout, which never waits, before the old mask
    // returns; the other way round the signal would be delivered.
    if (!sigismember(&before_, SIGPIPE)) {
      const timespec none{};
      while (sigtimedwait(&pipe_, nullptr, &none) > 0) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t pipe_;
  sigset_t before_;
};

}  // namespace

// --- TlsLink.

TlsLink::TlsLink(int port, const std::string& ca_file, const std::vector<std::string>& alpn,
                 const IssuedCert* client_cert) {
  // A failed socket call needs no check of its own: connect on -1 fails too, and fills error_.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error_ = std::string("connect: ") + std::strerror(errno);
    return;
  }
  // Set before the handshake, so SSL_connect is also bounded when the server accepts but stays
  // silent.
  const timeval limit{kReadLimitSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // Sends small frames at once instead of letting the kernel gather them while an acknowledgement
  // is due.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  ctx_ = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(ctx_, ca_file.c_str(), nullptr);
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
  if (client_cert != nullptr) {
    SSL_CTX_use_certificate_file(ctx_, client_cert->cert_path.c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(ctx_, client_cert->key_path.c_str(), SSL_FILETYPE_PEM);
  }
  std::string protocols;
  for (const std::string& p : alpn) {
    // ALPN takes a list of names, each after one length byte: "h2" and "http/1.1" become 2, h2, 8,
    // http/1.1, 12 bytes in all. A name must therefore have 1 to 255 bytes.
    protocols.push_back(static_cast<char>(p.size()));
    protocols += p;
  }
  if (!protocols.empty()) {
    SSL_CTX_set_alpn_protos(ctx_, Bytes(protocols), static_cast<unsigned>(protocols.size()));
  }
  ssl_ = SSL_new(ctx_);
  SSL_set_fd(ssl_, fd_);
  const QuietPipe quiet;
  if (SSL_connect(ssl_) != 1) {
    error_ = "handshake failed";
    return;
  }
  const unsigned char* chosen = nullptr;
  unsigned int length = 0;
  SSL_get0_alpn_selected(ssl_, &chosen, &length);
  protocol_.assign(reinterpret_cast<const char*>(chosen), length);
}

TlsLink::~TlsLink() {
  // After a failed connect both pointers are still null. SSL_set_fd leaves the descriptor with us,
  // so SSL_free does not close it. No TLS shutdown is sent: the server sees the TCP connection
  // close.
  if (ssl_ != nullptr) SSL_free(ssl_);
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
}

bool TlsLink::Write(std::string_view bytes) {
  if (!error_.empty()) return false;
  const QuietPipe quiet;
  while (!bytes.empty()) {
    const int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    // A failed write does not set closed_; only Read does that.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool TlsLink::Readable(int ms) {
  // Bytes OpenSSL has already decrypted no longer show on the socket, so poll alone could wait
  // although data is there. A failed or closed link counts as readable, so the caller goes on to
  // Read, which then returns empty at once.
  if (!error_.empty() || closed_ || SSL_pending(ssl_) > 0) return true;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, ms) != 0;
}

std::string TlsLink::Read() {
  if (!error_.empty() || closed_) return {};
  std::array<char, 16384> buf;
  const QuietPipe quiet;  // a read may write too (an alert, a key update)
  // Cleared so that an EAGAIN left by an earlier call is not taken for this read's timeout below.
  errno = 0;
  const int n = SSL_read(ssl_, buf.data(), static_cast<int>(buf.size()));
  if (n > 0) return std::string(buf.data(), static_cast<std::size_t>(n));
  const int failure = SSL_get_error(ssl_, n);
  // A receive that hits the socket's limit fails with EAGAIN, which OpenSSL reports as one of
  // these two. After 30 silent seconds closed_ thus stays false, while a close or a reset sets it.
  const bool waited_too_long =
      failure == SSL_ERROR_WANT_READ ||
      (failure == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
  if (!waited_too_long) closed_ = true;
  return {};
}

// --- H2Reply.

std::string H2Reply::Header(std::string_view name) const {
  // The comparison is exact. ":status" is not found here, as the header callback puts it in
  // `status`.
  for (const auto& [n, v] : header) {
    if (n == name) return v;
  }
  return "";
}

// --- H2Client.

nghttp2_session_callbacks* H2Client::Callbacks() {
  // Built once and shared by all clients, never freed; the client concerned reaches each callback
  // as `self`.
  static nghttp2_session_callbacks* const callbacks = [] {
    nghttp2_session_callbacks* cb = nullptr;
    nghttp2_session_callbacks_new(&cb);
    nghttp2_session_callbacks_set_on_header_callback(
        cb, [](nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t namelen,
               const uint8_t* value, size_t valuelen, uint8_t, void* self) {
          // Interim answers and trailers land in the same reply: a 103 followed by a 200 leaves
          // status 200, with the fields of both in `header`.
          H2Reply& reply = static_cast<H2Client*>(self)->replies_[frame->hd.stream_id];
          std::string n(reinterpret_cast<const char*>(name), namelen);
          std::string v(reinterpret_cast<const char*>(value), valuelen);
          if (n == ":status") {
            reply.status = std::stoi(v);
          } else {
            reply.header.emplace_back(std::move(n), std::move(v));
          }
          return 0;
        });
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
        cb, [](nghttp2_session* session, uint8_t, int32_t stream, const uint8_t* data, size_t len,
               void* self) {
          auto& c = *static_cast<H2Client*>(self);
          std::string_view bytes(reinterpret_cast<const char*>(data), len);
          c.bodies_[stream].append(bytes);
          // The session does not reopen windows by itself, so each chunk must be reported as
          // consumed. For a held stream only the connection's share is given back: its own window
          // runs dry while other streams keep flowing.
          if (auto held = c.held_.find(stream); held != c.held_.end()) {
            held->second += len;
            nghttp2_session_consume_connection(session, len);
          } else {
            nghttp2_session_consume(session, stream, len);
          }
          return 0;
        });
    nghttp2_session_callbacks_set_on_frame_recv_callback(
        cb, [](nghttp2_session*, const nghttp2_frame* frame, void* self) {
          auto& c = *static_cast<H2Client*>(self);
          if (frame->hd.type == NGHTTP2_GOAWAY) c.goaway_ = frame->goaway.error_code;
          if (frame->hd.type != NGHTTP2_DATA) return 0;
          // A DATA frame is whole here: what its chunks brought is one frame's data.
          std::string& body = c.bodies_[frame->hd.stream_id];
          H2Reply& reply = c.replies_[frame->hd.stream_id];
          // An empty DATA frame, often just the end of the stream, adds no entry to `data`. Chunks
          // "ab" and "cd" of one frame become the single entry "abcd".
          if (!body.empty()) {
            reply.body += body;
            reply.data.push_back(body);
            if (c.on_data_ != nullptr && c.on_data_stream_ == frame->hd.stream_id && *c.on_data_) {
              (*c.on_data_)(body);
            }
            body.clear();
          }
          return 0;
        });
    nghttp2_session_callbacks_set_on_stream_close_callback(
        cb, [](nghttp2_session*, int32_t stream, uint32_t error_code, void* self) {
          H2Reply& reply = static_cast<H2Client*>(self)->replies_[stream];
          reply.ended = true;
          // A stream closed without an error code but before any status also counts as reset, with
          // code 0; after a status, such a close leaves `reset` empty.
          if (error_code != NGHTTP2_NO_ERROR || reply.status == 0) reply.reset = error_code;
          return 0;
        });
    return cb;
  }();
  return callbacks;
}

H2Client::H2Client(int port, const std::string& ca_file, const IssuedCert* client_cert)
    : link_(port, ca_file, {"h2"}, client_cert) {
  nghttp2_option* option = nullptr;
  nghttp2_option_new(&option);
  nghttp2_option_set_no_auto_window_update(option, 1);
  nghttp2_session_client_new2(&session_, Callbacks(), this, option);
  nghttp2_option_del(option);
  // Only queued here: the first Flush sends it, after the connection preface that nghttp2 puts in
  // front.
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  if (!link_.error().empty() || link_.protocol() != "h2") ended_ = true;
}

H2Client::~H2Client() { nghttp2_session_del(session_); }

// Sends all the session has queued, one piece at a time, since each piece is valid only until the
// next nghttp2_session_mem_send. False means that the session or the link failed.
bool H2Client::Flush() {
  for (;;) {
    const uint8_t* data = nullptr;
    const ssize_t n = nghttp2_session_mem_send(session_, &data);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!link_.Write({reinterpret_cast<const char*>(data), static_cast<std::size_t>(n)})) {
      return false;
    }
  }
}

std::int32_t H2Client::Submit(const H2Call& call) {
  const std::string method = ":method", scheme = ":scheme", path = ":path",
                    authority = ":authority", https = "https", host = "localhost";
  std::vector<nghttp2_nv> nv = {Field(method, call.method), Field(scheme, https),
                                Field(authority, host), Field(path, call.path)};
  for (const auto& [n, v] : call.header) nv.push_back(Field(n, v));
  std::unique_ptr<Outgoing> out;
  nghttp2_data_provider body{};
  if (call.body) {
    // On the heap, so the address given to nghttp2 stays the same when ownership moves into
    // outgoing_. The session copies the fields during the submit but reads the body later, through
    // ReadBody.
    out = std::make_unique<Outgoing>(Outgoing{*call.body, 0, call.stall});
    body.source.ptr = out.get();
    body.read_callback = ReadBody;
  }
  const std::int32_t id = nghttp2_submit_request(session_, nullptr, nv.data(), nv.size(),
                                                 out ? &body : nullptr, nullptr);
  replies_[id];
  if (out && id > 0) outgoing_[id] = std::move(out);
  return id;
}

ssize_t H2Client::ReadBody(nghttp2_session*, int32_t stream, uint8_t* buf, size_t length,
                           uint32_t* flags, nghttp2_data_source* source, void* self) {
  auto& out = *static_cast<Outgoing*>(source->ptr);
  const std::size_t n = std::min(length, out.bytes.size() - out.sent);
  // With a stalled body "hello" the first call sends 5 bytes without the end flag, and the next
  // finds 0 left and defers, which parks the stream until Finish resumes it. An empty body that
  // does not stall goes on and ends the stream with an empty frame.
  if (n == 0 && out.stall) return NGHTTP2_ERR_DEFERRED;
  std::memcpy(buf, out.bytes.data() + out.sent, n);
  out.sent += n;
  if (out.sent == out.bytes.size() && !out.stall) {
    *flags |= NGHTTP2_DATA_FLAG_EOF;
    // Destroys what `out` refers to, so nothing may use it after this.
    static_cast<H2Client*>(self)->outgoing_.erase(stream);
  }
  return static_cast<ssize_t>(n);
}

void H2Client::Finish(std::int32_t stream, std::string_view rest) {
  auto it = outgoing_.find(stream);
  // No entry means the stream had no body or its body has gone completely; there is nothing left
  // to finish.
  if (it == outgoing_.end()) return;
  it->second->bytes.append(rest);
  it->second->stall = false;
  // A deferred stream is not asked for data again until it is resumed, so the new bytes and the
  // cleared stall must be in place first.
  nghttp2_session_resume_data(session_, stream);
  Flush();
}

bool H2Client::RunUntil(const std::function<bool()>& until) {
  // The condition may wait on the server's handlers rather than on what arrives: it is looked
  // at often while nothing does.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kReadLimitSeconds);
  while (!until()) {
    if (ended_ || !Flush()) {
      ended_ = true;
      return false;
    }
    // Sending can fulfil the condition by itself: a reset that goes out closes its stream and
    // marks the reply ended.
    if (until()) return true;
    if (!link_.Readable(10)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      continue;
    }
    const std::string in = link_.Read();
    if (in.empty() && !link_.closed()) return false;  // the wait ran out
    if (in.empty() || nghttp2_session_mem_recv(
                          session_, reinterpret_cast<const uint8_t*>(in.data()), in.size()) < 0) {
      ended_ = true;
      // Looked at once more, since the condition may have come true although the connection is
      // over.
      return until();
    }
  }
  // Sends what the last input called for, such as window updates and acknowledgements.
  Flush();
  return true;
}

bool H2Client::AwaitEnd() {
  RunUntil([] { return false; });
  return ended_;
}

H2Reply H2Client::Wait(std::int32_t stream, const std::function<void(std::string_view)>& on_data) {
  // Points at the caller's function, so it is cleared before returning. Frames that arrived on
  // this stream before this call are in `data` but are not told to `on_data`.
  on_data_ = &on_data;
  on_data_stream_ = stream;
  RunUntil([&] { return replies_[stream].ended; });
  on_data_ = nullptr;
  return replies_[stream];
}

void H2Client::Reset(std::int32_t stream, std::uint32_t code) {
  nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream, code);
  Flush();
}

void H2Client::Hold(std::int32_t stream, bool hold) {
  if (hold) {
    // Holding a held stream again keeps the count it already has.
    held_.emplace(stream, 0);
    return;
  }
  auto it = held_.find(stream);
  if (it == held_.end()) return;
  // Gives back only the stream's share; the connection's was returned as each chunk came.
  nghttp2_session_consume_stream(session_, stream, it->second);
  held_.erase(it);
  Flush();
}

// --- H2Wire.

H2Wire::H2Wire(int port, const std::string& ca_file) : link_(port, ca_file, {"h2"}) {
  nghttp2_hd_deflate_new(&deflater_, 4096);
  nghttp2_hd_inflate_new(&inflater_);
}

H2Wire::~H2Wire() {
  nghttp2_hd_inflate_del(inflater_);
  nghttp2_hd_deflate_del(deflater_);
}

std::string H2Wire::Preface() {
  return std::string(NGHTTP2_CLIENT_MAGIC, NGHTTP2_CLIENT_MAGIC_LEN) +
         Encode(NGHTTP2_SETTINGS, 0, 0, "");
}

// Nothing is checked, so tests can build frames the protocol forbids. The length goes into 3
// bytes, high byte first: 300 becomes 0, 1, 44.
std::string H2Wire::Encode(std::uint8_t type, std::uint8_t flags, std::int32_t stream,
                           std::string_view payload) {
  std::string frame;
  const std::size_t n = payload.size();
  frame.push_back(static_cast<char>(n >> 16));
  frame.push_back(static_cast<char>(n >> 8));
  frame.push_back(static_cast<char>(n));
  frame.push_back(static_cast<char>(type));
  frame.push_back(static_cast<char>(flags));
  const auto id = static_cast<std::uint32_t>(stream);
  frame.push_back(static_cast<char>(id >> 24));
  frame.push_back(static_cast<char>(id >> 16));
  frame.push_back(static_cast<char>(id >> 8));
  frame.push_back(static_cast<char>(id));
  frame.append(payload);
  return frame;
}

std::string H2Wire::Get(std::int32_t stream, std::string_view path,
                        const std::vector<std::pair<std::string, std::string>>& extra) {
  const std::string method = ":method", get = "GET", scheme = ":scheme", https = "https",
                    authority = ":authority", host = "localhost", p = ":path";
  const std::string target(path);
  std::vector<nghttp2_nv> nv = {Field(method, get), Field(scheme, https), Field(authority, host),
                                Field(p, target)};
  for (const auto& [n, v] : extra) nv.push_back(Field(n, v));
  std::string block(nghttp2_hd_deflate_bound(deflater_, nv.data(), nv.size()), '\0');
  const ssize_t n =
      nghttp2_hd_deflate_hd(deflater_, Bytes(block), block.size(), nv.data(), nv.size());
  // If the encoding failed, the frame goes out with an empty header block.
  block.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return Encode(NGHTTP2_HEADERS, NGHTTP2_FLAG_END_HEADERS | NGHTTP2_FLAG_END_STREAM, stream, block);
}

std::string H2Wire::RstStream(std::int32_t stream, std::uint32_t code) {
  const std::string payload = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                               static_cast<char>(code >> 8), static_cast<char>(code)};
  return Encode(NGHTTP2_RST_STREAM, 0, stream, payload);
}

std::string H2Wire::Settings(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& values) {
  std::string payload;
  for (const auto& [id, value] : values) {
    payload.push_back(static_cast<char>(id >> 8));
    payload.push_back(static_cast<char>(id));
    // High byte first: the pair (4, 65535) becomes the six bytes 0, 4, 0, 0, 255, 255.
    for (int shift = 24; shift >= 0; shift -= 8) {
      payload.push_back(static_cast<char>(value >> shift));
    }
  }
  return Encode(NGHTTP2_SETTINGS, 0, 0, payload);
}

std::string H2Wire::WindowUpdate(std::int32_t stream, std::uint32_t increment) {
  std::string payload;
  for (int shift = 24; shift >= 0; shift -= 8) {
    payload.push_back(static_cast<char>(increment >> shift));
  }
  return Encode(NGHTTP2_WINDOW_UPDATE, 0, stream, payload);
}

std::vector<std::pair<std::string, std::string>> H2Wire::Fields(const Frame& headers) {
  std::vector<std::pair<std::string, std::string>> fields;
  const auto* in = reinterpret_cast<const uint8_t*>(headers.payload.data());
  std::size_t left = headers.payload.size();
  for (;;) {
    nghttp2_nv nv;
    int flags = 0;
    // The final 1 says the payload is the whole header block, so it must be without padding,
    // priority fields or a CONTINUATION to follow. The field points into the inflater and is
    // copied before the next round.
    const ssize_t used = nghttp2_hd_inflate_hd2(inflater_, &nv, &flags, in, left, 1);
    if (used < 0) return fields;
    in += used;
    left -= static_cast<std::size_t>(used);
    if (flags & NGHTTP2_HD_INFLATE_EMIT) {
      fields.emplace_back(std::string(reinterpret_cast<const char*>(nv.name), nv.namelen),
                          std::string(reinterpret_cast<const char*>(nv.value), nv.valuelen));
    }
    if (flags & NGHTTP2_HD_INFLATE_FINAL) {
      // Makes the inflater ready for the next block while keeping its table.
      nghttp2_hd_inflate_end_headers(inflater_);
      return fields;
    }
    if (used == 0 && (flags & NGHTTP2_HD_INFLATE_EMIT) == 0) return fields;
  }
}

std::pair<std::int32_t, std::uint32_t> H2Wire::GoAwayOf(const Frame& goaway) {
  const auto* p = reinterpret_cast<const unsigned char*>(goaway.payload.data());
  auto word = [&](int at) {
    return (std::uint32_t{p[at]} << 24) | (std::uint32_t{p[at + 1]} << 16) |
           (std::uint32_t{p[at + 2]} << 8) | p[at + 3];
  };
  // Checked before `word` reads anything: the two numbers take 8 bytes. Debug data after them is
  // ignored.
  if (goaway.payload.size() < 8) return {0, 0};
  return {static_cast<std::int32_t>(word(0) & 0x7fffffffu), word(4)};
}

std::optional<H2Wire::Frame> H2Wire::TakeFrame(std::string_view& bytes) {
  if (bytes.size() < 9) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t length = (std::size_t{b[0]} << 16) | (std::size_t{b[1]} << 8) | b[2];
  // A payload of 5 needs 14 bytes in all; with fewer, `bytes` is left untouched so the caller can
  // add more and try again.
  if (bytes.size() < 9 + length) return std::nullopt;
  Frame frame;
  frame.type = b[3];
  frame.flags = b[4];
  frame.stream =
      static_cast<std::int32_t>(((std::uint32_t{b[5]} << 24) | (std::uint32_t{b[6]} << 16) |
                                 (std::uint32_t{b[7]} << 8) | b[8]) &
                                0x7fffffffu);
  frame.payload = bytes.substr(9, length);
  bytes.remove_prefix(9 + length);
  return frame;
}

std::optional<H2Wire::Frame> H2Wire::Next() {
  for (;;) {
    std::string_view pending = in_;
    if (std::optional<Frame> frame = TakeFrame(pending)) {
      // Drops just the frame taken: with 20 bytes held and a frame of 14, `pending` has 6 left and
      // 14 are erased. A part of a frame stays in in_ even when a read runs out.
      in_.erase(0, in_.size() - pending.size());
      return frame;
    }
    const std::string more = link_.Read();
    if (more.empty()) return std::nullopt;
    in_ += more;
  }
}

// Skipped frames are gone, HEADERS among them, which matters to a test that decodes later ones
// with Fields.
std::optional<H2Wire::Frame> H2Wire::NextOf(std::initializer_list<std::uint8_t> types) {
  std::optional<Frame> frame;
  do {
    frame = Next();
  } while (frame && std::find(types.begin(), types.end(), frame->type) == types.end());
  return frame;
}

std::optional<std::uint32_t> H2Wire::AwaitGoAway(std::vector<Frame>* seen) {
  while (std::optional<Frame> frame = Next()) {
    // A GOAWAY too short to hold its code is treated like any other frame. The one that ends the
    // wait is not added to `seen`.
    if (frame->type == NGHTTP2_GOAWAY && frame->payload.size() >= 8) {
      return GoAwayOf(*frame).second;
    }
    if (seen != nullptr) seen->push_back(std::move(*frame));
  }
  return std::nullopt;
}

bool H2Wire::AwaitEnd(std::vector<Frame>* seen) {
  while (std::optional<Frame> frame = Next()) {
    if (seen != nullptr) seen->push_back(std::move(*frame));
  }
  // Next gives none both at the end and on a timeout; the closed flag tells which it was.
  return ended();
}

}  // namespace peldor::testing
