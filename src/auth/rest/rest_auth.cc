#include "auth/rest/rest_auth.h"

#include "auth/rest/logger.h"

namespace peldor::auth::rest {

void InstantiateAPIAuthHandlers(const base::Context&, std::shared_ptr<const sltservices::SltSa>,
                                bool bypassAuth) {
  if (bypassAuth) Loggers().Logger().Info("Bypass auth requested");
}

}  // namespace peldor::auth::rest
