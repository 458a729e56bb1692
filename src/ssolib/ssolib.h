// Single sign-on with the management server's security token service. Until the token service
// client lands, Init only prepares the address later token requests go to.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "sltservices/sltsa.h"

namespace peldor::ssolib {

// Builds and keeps "https://<host>:<port>/sdk" for later token requests and returns it.
base::Result<std::string> Init(const sltservices::SltSa& sltsa);

}  // namespace peldor::ssolib
