// The inventory's SOAP connection to the management server's dal25 API: a management API client
// with its session manager, logged in by password or by token, kept alive by a probe every
// `sessionIdleTime` and logged in again whenever the server has dropped the session. Every
// request of the inventory and of the trackers passes the chain built here, outermost first:
// keep-alive, re-login (relogin.h), the SOAP client.
//
// Threads: a connection is built by one task; once newClient (or installReloginRoundTripper)
// has returned it, any number of tasks may send requests through it at once, read its cookie
// and log it out. The connection must outlive every request sent through its client. The
// password, the session cookie and tokens are never logged.
#pragma once

#include <boost/url/url.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "slthelper/config.h"
#include "slthelper/inventory_telemetry.h"
#include "slthelper/sltda_client.h"
#include "torvane/client.h"
#include "torvane/session/keepalive/handler.h"
#include "torvane/sts/signer.h"

namespace peldor::slthelper {

inline constexpr int defaultMaxConnsPerHost = 100;
inline constexpr int defaultIdleConnTimeoutSecs = 900;
inline constexpr int defaultMaxIdleConns = 100;
inline constexpr int defaultKeepAliveSecs = 180;
// The period of the keep-alive probe.
inline constexpr base::Duration sessionIdleTime = std::chrono::seconds(600);

// The user name and password of a password login, read afresh for each login.
using getCredentialsFuncType = std::function<std::pair<std::string, std::string>()>;
// A signer for a token login, made afresh for each login.
using getSignerFuncType =
    std::function<base::Result<std::shared_ptr<torvane::sts::Signer>>(const base::Context&)>;

// The signer source of token login outside the agent platform: a holder-of-key token of the
// service's own identity. Replaceable in tests.
extern getSignerFuncType fnGetHoKSigner;

class dalClient {
 public:
  dalClient(std::shared_ptr<torvane::Client> client, boost::urls::url endpoint)
      : Client(std::move(client)), endpoint_(std::move(endpoint)) {}
  // Stops the keep-alive, so no probe outlives the connection.
  ~dalClient();
  dalClient(const dalClient&) = delete;
  dalClient& operator=(const dalClient&) = delete;

  // The management API client (its round-tripper is the chain) and its session manager.
  const std::shared_ptr<torvane::Client> Client;

  // The SOAP endpoint address, as parsed when the client was made.
  const boost::urls::url& Endpoint() const { return endpoint_; }

 private:
  friend base::Result<std::shared_ptr<dalClient>> installReloginRoundTripper(
      const base::Context& ctx, std::shared_ptr<dalClient> c, getCredentialsFuncType credentials,
      getSignerFuncType signer, std::shared_ptr<inventoryTelemetry> tele, base::Clock& clock);

  const boost::urls::url endpoint_;
  std::shared_ptr<torvane::session::keepalive::HandlerSOAP> keepAlive_;
};

// A logged-in connection: the transport defaults for each zero field of the configuration's
// DalClientCfg, then password login when the address record has a user name, else token login
// (in the agent platform through `sltda`, which must then be present; otherwise with
// fnGetHoKSigner). The agent's trusted roots are waited for until they come; the exchanges with
// the management server then get the configuration's LoginTimeout. Every error of the
// construction or the first login is returned, the bound's as login_timeout.h words it.
base::Result<std::shared_ptr<dalClient>> newClient(const base::Context& ctx, const Config& config,
                                                   std::shared_ptr<sltdaClient> sltda,
                                                   base::Clock& clock = base::SystemClock());

// A connection to `url` that is not logged in yet: the transport settings of `config`, the
// PEM texts of `trustedRoots` as the only trusted authorities (the system's when empty),
// verification off when `insecure`; the service content read and the newest API version chosen.
// Fails with "Invalid slt URL: <url>", "invalid trusted root CA", or the client's errors.
base::Result<std::shared_ptr<dalClient>> createSelkaClient(
    const base::Context& ctx, const DalClientConfig& config, std::string_view url,
    const std::vector<std::string>& trustedRoots, bool insecure);

// "https://<host>:<port>/sdk" (an IPv6 address in brackets). A port outside 1 to 65535 is
// refused.
base::Result<std::string> constructSltURL(std::string_view hostName, int port);

// Chains the re-login (with exactly one of `credentials` and `signer`) and the keep-alive with
// period sessionIdleTime on `clock` in front of the connection's transport, then logs in. The
// login's failure is returned.
base::Result<std::shared_ptr<dalClient>> installReloginRoundTripper(
    const base::Context& ctx, std::shared_ptr<dalClient> c, getCredentialsFuncType credentials,
    getSignerFuncType signer, std::shared_ptr<inventoryTelemetry> tele,
    base::Clock& clock = base::SystemClock());

// The value of the session cookie the connection holds (without the quotes around it), or ""
// when there is none. Without a connection or cookie jar it counts invalidSltSessionCookieCount
// and logs an error.
std::string getCookie(const dalClient* c, inventoryTelemetry& tele);

// Logs the session out, with a fresh context when `ctx` has already ended; the outcome is logged.
void logout(const base::Context& ctx, dalClient& c);

}  // namespace peldor::slthelper
