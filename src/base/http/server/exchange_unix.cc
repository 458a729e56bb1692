// The engine's exchanges over unix sockets, instantiated here alone.
#include "base/http/server/exchange_impl.h"

namespace peldor::base::http::engine {

template class Exchange<UnixStream>;

}  // namespace peldor::base::http::engine
