// Blocking HTTP/2 clients over TLS for loopback tests of the server engine, as a client that
// offers "h2" alone would speak to it:
// - H2Client, on nghttp2's client session: requests on streams of one connection, each answer
//   with its DATA frames as they came, resets, a request whose body stalls until the test sends
//   the rest, and a stream whose data it leaves unread (its flow control window then stays
//   closed);
// - H2Wire, frames written and read as bytes, for input no well-behaved client sends (a wrong
//   preface, a broken frame, more streams than allowed, a flood of resets).
// Each wait for the server ends after 30 seconds, so a test fails rather than hangs when an
// answer never comes; a wait that ran out is never taken for the end of the connection. Not safe
// for use from several threads at once.
#pragma once

#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/tls_ca.h"

namespace peldor::testing {

// A TLS connection to 127.0.0.1:port that offers `alpn`, in that order, and trusts `ca_file`.
class TlsLink {
 public:
  TlsLink(int port, const std::string& ca_file, const std::vector<std::string>& alpn,
          const IssuedCert* client_cert = nullptr);
  ~TlsLink();
  TlsLink(const TlsLink&) = delete;
  TlsLink& operator=(const TlsLink&) = delete;

  // Empty when the handshake succeeded.
  const std::string& error() const { return error_; }
  // The protocol the handshake chose ("h2", "http/1.1"), empty when none.
  const std::string& protocol() const { return protocol_; }
  bool Write(std::string_view bytes);
  // True when bytes wait to be read (or the connection has ended), waiting up to `ms` for them.
  bool Readable(int ms);
  // Some bytes; empty when none came: the connection has ended (see closed()) or the read waited
  // too long.
  std::string Read();
  // True once the server closed the connection or it broke; a read that waited too long leaves
  // it false.
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string error_;
  std::string protocol_;
  bool closed_ = false;
};

struct H2Call {
  std::string method = "GET";
  std::string path = "/";
  std::vector<std::pair<std::string, std::string>> header = {};
  std::optional<std::string> body = {};  // none: the HEADERS frame ends the stream
  // The body's bytes go, but the stream stays open after them, as a client that stalls leaves
  // it (see H2Client::Finish).
  bool stall = false;
};

struct H2Reply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> header;
  std::string body;
  std::vector<std::string> data;       // the body as its DATA frames brought it
  std::optional<std::uint32_t> reset;  // the code of the RST_STREAM that ended the stream
  bool ended = false;                  // the stream ended (answered or reset)

  // The first value of the field `name` (lower case), "" when none.
  std::string Header(std::string_view name) const;
};

class H2Client {
 public:
  H2Client(int port, const std::string& ca_file, const IssuedCert* client_cert = nullptr);
  ~H2Client();
  H2Client(const H2Client&) = delete;
  H2Client& operator=(const H2Client&) = delete;

  TlsLink& link() { return link_; }

  // Starts a request; its stream.
  std::int32_t Submit(const H2Call& call);
  // Sends the rest of a stalled request's body, `rest`, and ends its stream.
  void Finish(std::int32_t stream, std::string_view rest);
  // Serves the connection until `stream` has ended, or the connection has; `on_data` hears each
  // DATA frame of that stream as it arrives.
  H2Reply Wait(std::int32_t stream, const std::function<void(std::string_view)>& on_data = nullptr);
  H2Reply Call(const H2Call& call) { return Wait(Submit(call)); }
  // Serves the connection until `until` holds; false when the connection ended first or the wait
  // ran out.
  bool RunUntil(const std::function<bool()>& until);
  // Serves the connection until the server has ended it; false when the wait ran out first.
  bool AwaitEnd();
  // What has arrived on `stream` so far.
  const H2Reply& Seen(std::int32_t stream) { return replies_[stream]; }
  void Reset(std::int32_t stream, std::uint32_t code = NGHTTP2_CANCEL);
  // The data of `stream` is left unread from now on (its window is not opened again), or read
  // again, with what was held back taken at once.
  void Hold(std::int32_t stream, bool hold);
  // The code of the GOAWAY the server sent, once it has.
  std::optional<std::uint32_t> goaway() const { return goaway_; }
  // True once the connection has ended (never because a wait ran out).
  bool connection_ended() const { return ended_; }

 private:
  // A request body on its way: its bytes, how many have gone, and whether the stream stays open
  // once they have.
  struct Outgoing {
    std::string bytes;
    std::size_t sent = 0;
    bool stall = false;
  };

  static nghttp2_session_callbacks* Callbacks();
  static ssize_t ReadBody(nghttp2_session*, int32_t stream, uint8_t* buf, size_t length,
                          uint32_t* flags, nghttp2_data_source* source, void* self);
  bool Flush();

  TlsLink link_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, H2Reply> replies_;
  std::map<std::int32_t, std::size_t> held_;  // held streams: the bytes not taken yet
  std::map<std::int32_t, std::string> bodies_;
  std::map<std::int32_t, std::unique_ptr<Outgoing>> outgoing_;
  const std::function<void(std::string_view)>* on_data_ = nullptr;
  std::int32_t on_data_stream_ = 0;
  std::optional<std::uint32_t> goaway_;
  bool ended_ = false;
};

// Frames as bytes, on a connection that chose "h2".
class H2Wire {
 public:
  struct Frame {
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::int32_t stream = 0;
    std::string payload;
  };

  H2Wire(int port, const std::string& ca_file);
  ~H2Wire();
  H2Wire(const H2Wire&) = delete;
  H2Wire& operator=(const H2Wire&) = delete;
  TlsLink& link() { return link_; }

  // The client's preface and an empty SETTINGS frame.
  static std::string Preface();
  static std::string Encode(std::uint8_t type, std::uint8_t flags, std::int32_t stream,
                            std::string_view payload);
  // A HEADERS frame of a GET of `path` on `stream`, ending the stream; its header block is
  // encoded with this connection's HPACK state, so the frames must be sent in the order made.
  std::string Get(std::int32_t stream, std::string_view path,
                  const std::vector<std::pair<std::string, std::string>>& extra = {});
  static std::string RstStream(std::int32_t stream, std::uint32_t code);
  // A SETTINGS frame of (identifier, value) pairs.
  static std::string Settings(const std::vector<std::pair<std::uint16_t, std::uint32_t>>& values);
  static std::string WindowUpdate(std::int32_t stream, std::uint32_t increment);
  // The fields of a HEADERS frame the server sent (":status" among them), decoded with this
  // connection's HPACK state: every HEADERS frame the server sends must be decoded, in order.
  std::vector<std::pair<std::string, std::string>> Fields(const Frame& headers);
  // The last stream id and the error code of a GOAWAY frame.
  static std::pair<std::int32_t, std::uint32_t> GoAwayOf(const Frame& goaway);
  // The frame at the front of `bytes`, taken off it; none while it is not whole there.
  static std::optional<Frame> TakeFrame(std::string_view& bytes);

  bool Send(std::string_view bytes) { return link_.Write(bytes); }
  // The next frame; none once the connection has ended (ended() then tells) or when the wait ran
  // out.
  std::optional<Frame> Next();
  // The next frame of one of `types`, those before it skipped; none as with Next.
  std::optional<Frame> NextOf(std::initializer_list<std::uint8_t> types);
  // True once the server has closed the connection.
  bool ended() const { return link_.closed(); }
  // Reads frames until a GOAWAY, and gives its error code; none when the connection ended
  // without one. Frames before it are kept in `seen`.
  std::optional<std::uint32_t> AwaitGoAway(std::vector<Frame>* seen = nullptr);
  // Reads frames until the server has closed the connection; false when the wait ran out first.
  // The frames are kept in `seen`.
  bool AwaitEnd(std::vector<Frame>* seen = nullptr);

 private:
  TlsLink link_;
  std::string in_;
  nghttp2_hd_deflater* deflater_ = nullptr;
  nghttp2_hd_inflater* inflater_ = nullptr;
};

}  // namespace peldor::testing
