// Gives one user of the stand-in management server (mgmt_server.h) the use of the service's API:
// the server's single-sign-on administration service answers the system domain its key set
// serves, every token exchange answers a token for the user, and the user holds every privilege
// the service's API metadata file names. The user's bearer SAML assertion, valid for a day from
// now, is what a client presents to open a session. For the quick start's stand-in and the tests
// that call the API as that user.
//
// Not safe to call while another thread changes the same server's accounts.
#pragma once

#include <memory>
#include <string>

#include "base/errors/error.h"
#include "testing/mgmt_server.h"
#include "testing/sso_admin_service.h"

namespace peldor::testing {

class MgmtApiUser {
 public:
  // `metadataFile` is the API metadata file (resources/jsonrpc). Fails when it cannot be read.
  static base::Result<std::unique_ptr<MgmtApiUser>> Grant(MgmtServer& server, std::string user,
                                                          const std::string& metadataFile);

  // The user's bearer SAML assertion.
  std::string BearerAssertion() const;

  explicit MgmtApiUser(MgmtServer& server, std::string user);

 private:
  std::string user_;
  SsoAdminService ssoAdmin_;
};

}  // namespace peldor::testing
