// The websocket client's connections over plain TCP, instantiated here alone.
#include "base/http/websocket/dial.h"

namespace peldor::base::http::wsdial {

template class Conn<beast::tcp_stream>;

}  // namespace peldor::base::http::wsdial
