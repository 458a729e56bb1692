// The session-keeping client of the management server's REST services. It holds one kivra
// session id, sends it as "tuvora-api-session-id" with every call, opens the first session on
// the first call and opens a new one once when a call is answered 401.
//
// One Client serves every task of its caller's role at once. `mux` guards the session id alone
// and is never held across a network call: tasks that meet a 401 on the same id each open a
// session, the first to store its id wins, and the others delete theirs and use the winner's.
// The telemetry counters are atomics read by gauges without a lock. The session id is a secret:
// nothing here logs it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors/error.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/sts/signer.h"

namespace peldor::sltservices {

// A user name and its password for a basic login.
struct Credentials {
  std::string UserName;
  std::string Password;
};

using getCredentialsFuncType = std::function<Credentials(const base::Context&)>;
// Gives a holder-of-key signer of its own to each caller: the login wipes the signer's key.
using getSignerFuncType =
    std::function<base::Result<std::shared_ptr<torvane::sts::Signer>>(const base::Context&)>;

class Client {
 public:
  // Exactly one of the two functions is set.
  Client(std::shared_ptr<torvane::dal25::soap::Client> web, getCredentialsFuncType credentials,
         getSignerFuncType signer);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // One call that needs a session: `method` on `path` with the raw `query` (none when empty),
  // `args` (when set) as the JSON body and the answer decoded into `result` (when set). Opens
  // a session first when there is none; after a 401 opens a new one and repeats the call once.
  // A status of 300 or more is an ErrHTTPFailure; a refused login an ErrUnauthenticated.
  base::Error Do(const base::Context& ctx, std::string_view method, std::string_view path,
                 std::string_view query, base::reflect::Value args, base::reflect::Value result);

  // One attempt, with `sessionID` as the session header when it is not empty; never renews.
  base::Error doRoundTrip(const base::Context& ctx, std::string_view method, std::string_view path,
                          std::string_view query, const std::string& sessionID,
                          base::reflect::Value args, base::reflect::Value result);

  // Opens a new session and stores it when the current id is still `oldID`; otherwise deletes
  // the one it opened. Gives the id now stored.
  base::Result<std::string> renewSessionIfEqual(const base::Context& ctx, const std::string& oldID);

  // Stores `newID` when the current id equals `oldID`: (true, newID); else (false, current id).
  std::pair<bool, std::string> setSessionIDIfEqual(const std::string& oldID,
                                                   const std::string& newID);

  // The current session id; empty before the first session.
  std::string SessionID() const;

  struct telemetryOfSLTClient {
    std::atomic<std::int64_t> renewSessionSuccessful{0};
    std::atomic<std::int64_t> renewSessionFailed{0};
  };
  // Registers the gauges "<name>.sltservices.renew-session-successful" and "-failed"; the
  // first client registered under a name keeps them.
  void RegisterTelemetry(std::string_view name) const;

 private:
  std::shared_ptr<torvane::dal25::soap::Client> soapClient;
  getCredentialsFuncType getCredentialsFunc;
  getSignerFuncType getSignerFunc;
  mutable std::mutex mux;
  std::string _sessionID;
  // Shared with the gauges, which outlive the client.
  std::shared_ptr<telemetryOfSLTClient> tele = std::make_shared<telemetryOfSLTClient>();
};

// A client that logs in with the user and password `getCredentialsFunc` gives.
std::shared_ptr<Client> NewBasicAuthClient(std::string_view clientName, std::string_view host,
                                           int port, getCredentialsFuncType getCredentialsFunc);
// A client that logs in with a holder-of-key token from `getSignerFunc` in the "SIGN" scheme.
std::shared_ptr<Client> NewSAMLAuthClient(std::string_view clientName, std::string_view host,
                                          int port, getSignerFuncType getSignerFunc);

}  // namespace peldor::sltservices
