// The HTTP server engine every server of the service (and every stand-in peer in tests) runs on:
// plain and TLS listeners on TCP or a unix socket, header and body limits, a connection limit,
// read/write/idle time-outs, keep-alive, streamed (chunked) answers, a request context that ends
// when the client goes away, graceful shutdown with a deadline, and containment of exceptions
// thrown by a handler (the client gets 500, the server goes on). It speaks HTTP/1.1, and on TLS
// listeners also HTTP/2 to a client that offers "h2" alone in ALPN (h2_session.h): the same
// handlers serve both, each HTTP/2 stream as one request.
//
// Threads: the network side runs on a few I/O threads owned by the server. A handler declared as
// never blocking runs on the connection's I/O thread, with no hand-over. A handler that may block
// (on a database, a peer, or while it streams for a long time) runs there too over plain TCP, and
// when it really blocks another thread takes over the connections that share its I/O thread; over
// TLS and unix sockets it runs on the server's pool of handler threads. Either kind of thread is
// started as needed, up to a fixed number. Server members are safe to call from any thread. A
// handler's ResponseWriter belongs to that handler call alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/header.h"
#include "base/sync/context.h"

namespace peldor::base::http {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent: path and query
  std::string path;    // the target up to "?"
  std::string query;   // after "?", without it
  int version = 11;    // 10 or 11; 20 over HTTP/2
  Header header;
  std::string body;
  // Why the body could not be read (its chunked coding or its trailer is malformed, it stopped
  // coming until the read time-out passed, or the client shut its sending side before its end),
  // with `body` holding what came before the fault; only a server that lets its handler answer
  // such requests passes them on (ServerConfig::handler_answers_unreadable_body).
  Error body_error;
  std::string remote_address;  // "ip:port", or "@" for a unix socket
  // Where the client connected to: "ip:port" of this end of the connection ("[v6]:port" for an
  // IPv6 address), or the socket path. Tells apart the listeners of one server.
  std::string local_address;
  bool tls = false;
  // The client's certificate (DER) when it presented one.
  std::string peer_certificate_der;
};

// How a handler answers. Nothing is sent before the handler returns unless it calls Flush:
// then the status and headers go out at once and the body follows in chunked encoding, each
// Flush sending what was written since the last one as one chunk.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // Header fields of the answer; changes after the header is sent are ignored.
  virtual Header& header() = 0;
  // The status (200 when never called); only the first call counts.
  virtual void WriteHeader(int status) = 0;
  // The status with the reason phrase sent after it in the status line ("Kaputt" in
  // "HTTP/1.1 500 Kaputt") instead of the standard one; an empty reason keeps the standard one.
  virtual void WriteHeader(int status, std::string_view reason) = 0;
  // Appends body bytes. Fails once the connection is gone.
  virtual Error Write(std::string_view data) = 0;
  // Sends the header (when not yet sent) and the bytes written so far.
  virtual Error Flush() = 0;
  // Ends the answer by closing the connection once what was flushed has gone (over HTTP/2:
  // resetting the stream with INTERNAL_ERROR, the connection's other streams going on), instead
  // of finishing it: a streamed body then breaks off without its last chunk, and an answer never
  // flushed is not sent at all. Bytes written since the last Flush are dropped; later writes
  // fail. For an answer that cannot be written, and for peers that must misbehave on purpose.
  virtual void Abort() = 0;
};

// Serves one request. `ctx` ends when the client goes away, when the server is stopped past its
// grace period, or when the handler returns. Exceptions are caught: 500 when nothing was sent.
using Handler = std::function<void(const Context& ctx, const Request&, ResponseWriter&)>;

// PEM files of the server's certificate chain and key, and optionally of the authorities a
// client certificate must chain to (when set, a client without a valid certificate is refused).
struct TlsSettings {
  std::string certificate_file;
  std::string key_file;
  std::string client_ca_file;
};

struct ListenerConfig {
  // TCP: host "" (or "0.0.0.0", "::") listens on every interface; port 0 lets the system pick.
  std::string host;
  int port = 0;
  // When set, a unix socket at this path instead of TCP. An existing file at the path makes the
  // listen fail: it is never removed first. The socket file is removed when the listener closes.
  std::string socket_path;
  std::optional<TlsSettings> tls;

  // Bytes of the request line and header fields; more gets 431.
  std::uint64_t max_header_bytes = 1'000'000;
  // Bytes of a request body; more gets 413.
  std::uint64_t max_body_bytes = 32u << 20;
  // Connections held open at once; 0 for no limit. Further clients wait to be accepted.
  int max_connections = 0;
  // Zero means no limit. Read covers one whole request (over HTTP/2 only the time its client
  // could send: not while the engine holds its body back), write one whole answer (counted from
  // the end of reading its request), idle the wait for the next request on a kept-alive
  // connection (the read time-out when zero).
  Duration read_timeout{};
  Duration write_timeout{};
  Duration idle_timeout{};
  // With no read time-out, the limit on the wait for a connection's first request and on the
  // reading of each request's line and header fields, so a client that sends its header slowly,
  // or nothing, is closed rather than held for ever; zero for no limit.
  Duration header_timeout = std::chrono::seconds(60);
  bool keep_alive = true;
  // When set, told the number of this listener's open connections each time it changes (a
  // connection counts from its accept to its close). Called on one of the server's I/O threads,
  // never twice at once; it must not block.
  std::function<void(int open)> on_open_connections;
  // When set, told the bytes of request bodies one HTTP/2 connection of this listener holds (of
  // requests on their way in, and of those whose handlers still run) each time they grow. Called
  // on the connection's I/O thread; it must not block.
  std::function<void(std::uint64_t held)> on_h2_body_bytes;
};

struct ServerConfig {
  Handler handler;
  // False when the handler never blocks: it then runs on the I/O thread of its connection with
  // nothing to arrange for its blocking. While such a handler runs its connection does nothing
  // else, so a Flush only queues the chunk: the chunks go out, each as it was flushed, when the
  // handler returns.
  bool handler_may_block = true;
  // With `handler_may_block` false: asked on the I/O thread before each request whether this one
  // request's handler may block after all (a stand-in told to hold an answer back); true runs it
  // as one that may block. Empty: never. Must be quick and must not block.
  std::function<bool(const Request&)> request_may_block;
  // False: the engine answers 400 itself to a request whose chunked coding is malformed, and
  // ends the connection without an answer on a malformed trailer, on a body that stops coming
  // until the read time-out passes, and on one whose client shuts its sending side before its
  // end. True: a request whose body cannot be read for any of these reasons reaches the handler,
  // with Request::body_error set; over HTTP/1.1 the connection closes after the handler's answer
  // (a client that shut only its sending side still gets it), over HTTP/2 the stream is answered
  // and the connection goes on (a stream whose data fall short of its content-length is reset
  // instead). Either way a body over the limit gets 413, and a connection that can carry no
  // answer any more (reset by the client) ends with none.
  bool handler_answers_unreadable_body = false;
  // Threads that run the network side.
  int io_threads = 2;
  // Handlers that may block running at once, wherever they run; requests beyond this many at once
  // wait for one.
  int handler_threads = 64;
  // Told about handler exceptions (the exception's text); may be empty.
  std::function<void(std::string_view)> on_handler_error;
  // Told when a listener stops for good: accepting failed with an error that neither a pending
  // connection nor a passing shortage explains (the socket can accept no more), which
  // `error` names ("accept tcp 127.0.0.1:8080: Invalid argument"); the listener has closed.
  // Called on one of the server's I/O threads; it may end the process. Empty: the listener
  // closes and nothing is told.
  std::function<void(const Error& error)> on_listener_failed;
  // Starts each thread that runs handlers, as the std::thread constructor does: it throws
  // std::system_error when the system refuses a thread. Empty: std::thread. A request whose
  // handler finds no thread to run on, none being at work to take it later either, is answered
  // 503 and the refusal is logged; the server goes on.
  std::function<std::thread(std::function<void()> body)> start_thread;
  // Takes one connection off a listening socket (non-blocking), as accept4(2) with SOCK_CLOEXEC
  // does: the connection's socket, or -1 with errno set (EAGAIN when none is waiting). Called on
  // one of the server's I/O threads; it must not block. Empty: accept4(2).
  std::function<int(int listening_socket)> accept_connection;
};

// Where a listener listens.
struct BoundAddress {
  std::string address;  // "127.0.0.1:43567", "[::]:80", or the socket path
  int port = 0;         // 0 for a unix socket
};

// A listening socket opened before any server accepts on it: its address (and a port the system
// chose) is known at once, and a taken address or a file left at a socket path fails here, not
// when serving starts. Move-only; dropping it unused closes the socket and removes the socket
// file it made.
class BoundListener {
 public:
  BoundListener() = default;
  ~BoundListener();
  BoundListener(BoundListener&& other) noexcept;
  BoundListener& operator=(BoundListener&& other) noexcept;

  const BoundAddress& Address() const { return address_; }
  // "" for a TCP listener.
  const std::string& SocketPath() const { return socket_path_; }
  bool IsOpen() const { return fd_ >= 0; }

  // The socket, for the server that takes it over; the object then holds nothing (and no
  // longer removes the socket file: the taker does, when it closes the listener).
  int Release();
  bool IsIPv6() const { return ipv6_; }

 private:
  friend Result<BoundListener> Bind(const ListenerConfig& config);
  void Close();

  int fd_ = -1;
  bool ipv6_ = false;
  std::string socket_path_;
  BoundAddress address_;
};

// Opens a listening socket at `config`'s host and port, or at its socket path; nothing else of
// `config` is used. The errors name the address: "listen tcp 127.0.0.1:80: Address already in
// use", "listen unix /run/x.sock: Address already in use".
Result<BoundListener> Bind(const ListenerConfig& config);

class Server {
 public:
  virtual ~Server() = default;
  // Opens a listener and starts accepting on it: Bind, then Accept.
  virtual Result<BoundAddress> Listen(const ListenerConfig& config) = 0;
  // Starts accepting on a listener bound earlier, with `config`'s TLS settings, limits and
  // time-outs (its host, port and socket path are not used). On failure (TLS files that cannot
  // be loaded, a server already shut down) the listener is closed.
  virtual Result<BoundAddress> Accept(BoundListener listener, const ListenerConfig& config) = 0;
  // Closes the listeners at once, closes idle connections, lets requests in progress finish and
  // then closes their connections. Returns when every connection has closed (no error) or when
  // `grace` has passed: then the remaining connections are closed, their handlers' contexts end,
  // and the result is DeadlineExceeded. Later calls return at once.
  virtual Error Shutdown(Duration grace) = 0;
};

// The destructor shuts down with no grace and waits for running handlers to return.
std::unique_ptr<Server> NewServer(ServerConfig config);

}  // namespace peldor::base::http
