// The request loop of the engine's connections over TLS, instantiated here alone.
#include "base/http/server/connection_read.h"

namespace peldor::base::http::engine {

void StartTlsConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                        TcpSocket socket, Strand strand, std::string remote) {
  asio::ssl::context& tls = *listener->tls;
  auto c = std::make_shared<Connection<TlsStream>>(std::move(core), std::move(listener),
                                                   TlsStream(TcpStream(std::move(socket)), tls),
                                                   strand, std::move(remote));
  c->Start();
}

}  // namespace peldor::base::http::engine
