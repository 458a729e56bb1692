// The engine's exchanges over TLS, instantiated here with their whole answer; the streamed answer,
// as heavy to compile, is instantiated apart in exchange_tls_streamed.cc.
#include "base/http/server/exchange_whole.h"

namespace peldor::base::http::engine {

template class Exchange<TlsStream>;

}  // namespace peldor::base::http::engine
