// The re-login layer of the management-server connection (dal_client.h): a round-tripper that
// sends a request once and, when the server answers that the session is not authenticated,
// logs in again and sends it once more.
//
// Threads: any number of requests pass at once. Logins of one connection run one at a time, so
// the session manager's record and the cookie jar never see two logins interleave; each request
// that met a dropped session still logs in itself. A login's own requests are never retried, so
// a login cannot wait for itself.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/dal_client.h"
#include "slthelper/inventory_telemetry.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/session/manager.h"

namespace peldor::slthelper {

class reloginRoundTripper final : public torvane::dal25::soap::RoundTripper {
 public:
  // Exactly one of `credentials` and `signer` is set. The session manager is held weakly: it
  // belongs to the connection, which holds this round-tripper.
  reloginRoundTripper(std::shared_ptr<torvane::dal25::soap::RoundTripper> inner,
                      std::weak_ptr<torvane::session::Manager> sessionManager,
                      getCredentialsFuncType credentials, getSignerFuncType signer,
                      std::shared_ptr<inventoryTelemetry> tele);

  base::Error RoundTrip(const base::Context& ctx, torvane::dal25::soap::HasFault& req,
                        torvane::dal25::soap::HasFault& res) override;

  // Logs in through the session manager (and so through the connection's whole chain); a
  // failure is counted, logged and returned.
  base::Error login(const base::Context& ctx);

  // This round-tripper's identity for the logs.
  std::string Identity() const;

 private:
  base::Error loginOnce(const base::Context& ctx);

  const std::shared_ptr<torvane::dal25::soap::RoundTripper> innerRoundTripper;
  const std::weak_ptr<torvane::session::Manager> sessionManager;
  const getCredentialsFuncType getCredentialsFunc;
  const getSignerFuncType getSignerFunc;
  const std::shared_ptr<inventoryTelemetry> tele;
  std::mutex loginMu_;
};

// Readies `res` to take the reply of the same request once more: true when it holds no fault or
// its fault could be cleared (a method body's Fault_), false for any other body.
bool clearResultFault(torvane::dal25::soap::HasFault& res);

}  // namespace peldor::slthelper
