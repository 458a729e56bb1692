// The engine's exchanges over a ByteStream (TLS and unix sockets), instantiated here alone.
#include "base/http/server/exchange_impl.h"

namespace peldor::base::http::engine {

template class Exchange<ByteStream>;

}  // namespace peldor::base::http::engine
