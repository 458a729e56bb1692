/*
 * Ends the session first, then closes idle connections, even when the server refused the logout.
 */
#include "torvane/client.h"

namespace peldor::torvane {

base::Error Client::Logout(const base::Context& ctx) {
  std::shared_ptr<dal25::soap::Client> soap_client = Client_->SoapClient;
  base::Error err = SessionManager.Logout(ctx);
  if (soap_client) soap_client->CloseIdleConnections();
  return err;
}

}  // namespace peldor::torvane
