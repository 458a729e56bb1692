// The request loop of the engine's connections over a ByteStream (TLS and unix sockets),
// instantiated here alone.
#include "base/http/server/connection_read.h"

namespace peldor::base::http::engine {
namespace {

// The connection must be owned by a shared_ptr before its Start, which calls shared_from_this.
// Once this function returns, the completion handler of the spawned request loop holds the
// connection, since the core's registration is only a weak reference.
void Start(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
           ByteStream stream, Strand strand, Ends ends) {
  auto c = std::make_shared<Connection<ByteStream>>(std::move(core), std::move(listener),
                                                    std::move(stream), strand, std::move(ends));
  c->Start();
}

}  // namespace

// The listener must have a TLS context, which is dereferenced unchecked. Only the stream is built
// here; the handshake runs later, in the connection's own coroutine.
void StartTlsConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                        TcpSocket socket, Strand strand, Ends ends) {
  asio::ssl::context& tls = *listener->tls;
  ByteStream::TlsStream stream(ByteStream::TcpStream(asio::ip::tcp::socket(std::move(socket))),
                               tls);
  Start(std::move(core), std::move(listener), ByteStream::Tls(std::move(stream)), strand,
        std::move(ends));
}

void StartUnixConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                         UnixSocket socket, Strand strand) {
  // Built before the call below moves listener away, after which its config could not be read.
  Ends ends{"@", listener->config.socket_path};
  ByteStream::UnixStream stream(asio::local::stream_protocol::socket(std::move(socket)));
  Start(std::move(core), std::move(listener), ByteStream::Unix(std::move(stream)), strand,
        std::move(ends));
}

}  // namespace peldor::base::http::engine
