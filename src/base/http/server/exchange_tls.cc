// The engine's exchanges over TLS, instantiated here alone.
#include "base/http/server/exchange_impl.h"

namespace peldor::base::http::engine {

template class Exchange<TlsStream>;

}  // namespace peldor::base::http::engine
