/*
 * Hands out the default transport settings, taken from HttpTransport's member initializers.
 */
#include "pnet/http_transport.h"

namespace peldor::pnet {

HttpTransport GetDefaultHttpTransport() { return HttpTransport{}; }

}  // namespace peldor::pnet
