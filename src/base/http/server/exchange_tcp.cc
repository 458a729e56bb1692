// The engine's exchanges over plain TCP, instantiated here alone.
#include "base/http/server/exchange_impl.h"

namespace peldor::base::http::engine {

template class Exchange<TcpStream>;

}  // namespace peldor::base::http::engine
