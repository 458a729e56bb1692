// The streamed answer of the engine's exchanges over TLS (see exchange_tls.cc).
#include "base/http/server/exchange_streamed.h"

namespace peldor::base::http::engine {

template Error Exchange<TlsStream>::Flush();
template asio::awaitable<void> Exchange<TlsStream>::FinishStream();
template asio::awaitable<void> Exchange<TlsStream>::SendStreamed(std::string chunk);

}  // namespace peldor::base::http::engine
