// The request loop of the engine's connections over unix sockets, instantiated here alone.
#include "base/http/server/connection_read.h"

namespace peldor::base::http::engine {

void StartUnixConnection(std::shared_ptr<ServerCore> core, std::shared_ptr<ListenerState> listener,
                         UnixSocket socket, Strand strand) {
  auto c = std::make_shared<Connection<UnixStream>>(std::move(core), std::move(listener),
                                                    UnixStream(std::move(socket)), strand, "@");
  c->Start();
}

}  // namespace peldor::base::http::engine
