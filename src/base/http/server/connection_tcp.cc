// The request loop of the engine's connections over plain TCP, instantiated here alone.
#include "base/http/server/connection_read.h"

namespace peldor::base::http::engine {

void StartTcpConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                        TcpSocket socket, Strand strand, Ends ends) {
  auto c = std::make_shared<Connection<TcpStream>>(
      std::move(core), std::move(listener), TcpStream(std::move(socket)), strand, std::move(ends));
  c->Start();
}

}  // namespace peldor::base::http::engine
