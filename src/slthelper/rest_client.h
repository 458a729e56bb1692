// The management server's REST sessions for the appliance helper (agent platform): each
// createSession logs in to the server's kivra session resource, by password when the address
// record names a user, else with the discovery agent's SAML token for the role "peldor-admin",
// and returns the id of the session that login opened. Sessions opened here are never deleted
// here: their user presents and ends them.
//
// Threads: createSession may run from several tasks at once. Its logins are serialised, so each
// caller gets the id its own login opened, not one another task stored in between; the kept
// signer is read and replaced under its own lock. Session ids, passwords and tokens are never
// logged.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/config.h"
#include "slthelper/dal_client.h"
#include "slthelper/sltda_client.h"
#include "torvane/dwix/rest/client.h"
#include "torvane/sts/signer.h"

namespace peldor::slthelper {

// The REST client's transport: small, since sessions are opened rarely.
inline constexpr int restDefaultMaxConnsPerHost = 2;
inline constexpr int restDefaultIdleConnTimeoutSecs = 60;
inline constexpr int restDefaultMaxIdleConns = 1;
inline constexpr int restDefaultKeepAliveSecs = 30;

// The role of the discovery agent's token for the REST login.
inline constexpr std::string_view restTokenRole = "peldor-admin";

class restClient {
 public:
  // Exactly one of the two functions is set.
  restClient(std::shared_ptr<torvane::dwix::rest::Client> c, getCredentialsFuncType credentials,
             getSignerFuncType signerFunc)
      : client(std::move(c)),
        getCredentialsFunc(std::move(credentials)),
        getSignerFunc(std::move(signerFunc)) {}

  // Logs in and returns the new session's id; "sessionID is empty" when the login gave none.
  base::Result<std::string> createSession(const base::Context& ctx);

  // loginByUserPass with a credentials function, else loginByToken with a signer function, else
  // "login details are unavailable".
  base::Error login(const base::Context& ctx);
  base::Error loginByUserPass(const base::Context& ctx);
  // Logs in with the kept signer (obtained first when there is none); a refusal whose text holds
  // "Unauthorized" renews the signer once and logs in once more.
  base::Error loginByToken(const base::Context& ctx);

  const std::shared_ptr<torvane::dwix::rest::Client> client;
  const getCredentialsFuncType getCredentialsFunc;
  const getSignerFuncType getSignerFunc;

 private:
  std::shared_ptr<torvane::sts::Signer> keptSigner();
  base::Result<std::shared_ptr<torvane::sts::Signer>> renewSigner(const base::Context& ctx);

  // Held across a whole createSession: the login and the read of the id it stored.
  std::mutex sessionMu;
  std::mutex signerMu;
  std::shared_ptr<torvane::sts::Signer> signer;
};

// The REST client on the management server's "/rest" endpoint, with the transport settings
// above; it does not log in. Password login when the address record names a user, else token
// login through `sltda` (which must then be present). The agent's trusted roots are waited for
// until they come; the service-content and API-version reads then get the configuration's
// LoginTimeout. Errors of the endpoint, the trusted roots, the service content and the API
// version come back unchanged, the bound's as login_timeout.h words it.
base::Result<std::shared_ptr<restClient>> newRestClient(const base::Context& ctx,
                                                        const Config& config,
                                                        std::shared_ptr<sltdaClient> sltda);

}  // namespace peldor::slthelper
