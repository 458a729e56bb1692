// The handler's side of one HTTP exchange of the server engine: the status, header and body the
// handler writes, sent whole when the handler returns or streamed in chunks as it flushes. The
// member functions that write to the stream are defined in exchange_whole.h and
// exchange_streamed.h and instantiated once per stream (exchange_tcp.cc, exchange_erased.cc).
// Internal to the engine.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/asio/beast_http.h"
#include "base/http/server/server_core.h"
#include "base/http/stream/byte_stream.h"

namespace peldor::base::http::engine {

namespace beast = boost::beast;
namespace bhttp = beast::http;
// Plain TCP, the common case, runs on a stream of its own type, which Asio serves fastest; TLS and
// unix sockets share the type-erased ByteStream, so the HTTP code over them is compiled once.
using TcpStream = beast::basic_stream<asio::ip::tcp, Strand>;

inline constexpr std::size_t kStreamChunkBytes = 4096;

// "Mon, 02 Jan 2006 15:04:05 GMT", as every answer carries it; formatted once a second per
// thread.
inline const std::string& HttpDate() {
  thread_local std::time_t last = 0;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != last) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    text = buf;
    last = now;
  }
  return text;
}

// The content type of a body whose handler named none: a rough sniff, enough for text, HTML
// and binary data.
inline std::string SniffContentType(std::string_view body) {
  auto first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && body[first] == '<') return "text/html; charset=utf-8";
  for (unsigned char c : body.substr(0, 512)) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

inline bool BodyAllowed(int status) {
  return !(status / 100 == 1 || status == 204 || status == 304);
}

// The handler's view of one exchange. Its methods run on the handler's thread; the connection
// reads the fields only after the handler has returned. With `deferred` the handler runs on the
// connection's strand, where nothing can be written until it returns: Flush then keeps each chunk
// for FinishStream.
template <class Stream>
class Exchange final : public ResponseWriter {
 public:
  Exchange(Stream& stream, Strand strand, const Request& request,
           std::optional<std::chrono::steady_clock::time_point> write_deadline, bool keep_alive,
           bool deferred)
      : stream_(stream),
        strand_(strand),
        head_(request.method == "HEAD"),
        http10_(request.version == 10),
        deferred_(deferred),
        write_deadline_(write_deadline),
        keep_alive_(keep_alive) {}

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
    if (head_) return {};
    pending_.append(data);
    if (streaming_ && pending_.size() >= kStreamChunkBytes) return Flush();
    return {};
  }

  Error Flush() override;

  // The whole answer of a handler that never flushed; on the connection's strand.
  asio::awaitable<void> SendWhole(bool handler_failed);

  // The end of a streamed answer: the chunks still kept, the rest of the body and the last chunk.
  asio::awaitable<void> FinishStream();

  bool streaming() const { return streaming_; }
  bool failed() const { return static_cast<bool>(failed_); }
  bool aborted() const { return aborted_; }
  // A streamed answer to an HTTP/1.0 client ends by closing the connection.
  bool must_close() const { return streaming_ && http10_; }

 private:
  template <class Res>
  void CopyHeader(Res& res) {
    for (const auto& [name, value] : header_.Fields()) res.insert(name, value);
  }

  void ArmWrite() {
    auto& lowest = beast::get_lowest_layer(stream_);
    if (write_deadline_) {
      lowest.expires_at(*write_deadline_);
    } else {
      lowest.expires_never();
    }
  }

  // Sends the header when it has not gone yet, then `chunk`.
  asio::awaitable<void> SendStreamed(std::string chunk);

  Stream& stream_;
  Strand strand_;
  const bool head_;
  const bool http10_;
  const bool deferred_;
  const std::optional<std::chrono::steady_clock::time_point> write_deadline_;
  const bool keep_alive_;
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
};

extern template class Exchange<TcpStream>;
extern template class Exchange<ByteStream>;

}  // namespace peldor::base::http::engine
