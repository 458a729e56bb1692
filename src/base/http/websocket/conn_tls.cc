// The websocket client's connections over TLS, instantiated here alone.
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

template class Conn<TlsStream>;

}  // namespace peldor::base::http::wsdial
