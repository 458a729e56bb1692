// The web client for the management server's REST services.
#pragma once

#include <memory>
#include <string_view>

#include "torvane/dal25/soap/client.h"

namespace peldor::sltservices {

// A client for "https://<host>:<port>" (an IPv6 literal in brackets). It verifies the server's
// certificate unless `host` names this machine (pnet::IsLocalhost): the appliance's own
// server presents a certificate issued for its public name.
std::shared_ptr<torvane::dal25::soap::Client> CreateSoapClient(std::string_view host, int port);

}  // namespace peldor::sltservices
