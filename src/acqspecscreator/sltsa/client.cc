/*
 * Builds the connection to the appliance and sends creations and deletions over it, logging in
 * only when a call is refused. newClient assembles the layers from the bottom up: TLS from the
 * helper's roots, the HTTP transport, the JSON-RPC connector with a decorator that swaps in the
 * caller's context, and the generated client on top. The generated client and the client class
 * share one connector, so a session set on it by renewSecurityContext is carried by the repeated
 * call and by later ones.
 */
#include "acqspecscreator/sltsa/client.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <exception>
#include <utility>
#include <vector>

#include "acqspecscreator/sltsa/logger.h"
#include "base/http/client/client_tls.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/bindings/native.h"
#include "dwixruntime/core/security_context.h"
#include "dwixruntime/security/scheme_ids.h"
#include "plogger/field.h"
#include "pnet/localhost.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecscreator::sltsa {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
namespace core = dwixruntime::core;
using dwixruntime::protocol::client::JsonRpcConnector;

// Puts every call on `ctx`: the calls of the generated client carry a context that never ends.
class boundProvider final : public core::APIProvider {
 public:
  boundProvider(std::shared_ptr<core::APIProvider> next, base::Context ctx)
      : next_(std::move(next)), ctx_(std::move(ctx)) {}

  core::MethodResult Invoke(std::string_view serviceId, std::string_view operationId,
                            const dwixruntime::data::DataValuePtr& input,
                            const core::ExecutionContextPtr& ctx) override {
    // The context has to be replaced before the call is passed on; otherwise ending callCtx would
    // not stop a running request.
    ctx->WithContext(ctx_);
    return next_->Invoke(serviceId, operationId, input, ctx);
  }

 private:
  const std::shared_ptr<core::APIProvider> next_;
  const base::Context ctx_;
};

// Joins the roots into one PEM text, each followed by a newline so that an end marker and the next
// begin marker cannot share a line. With no roots, the config keeps its default mode.
base::Result<std::shared_ptr<base::http::ClientTls>> clientTls(
    const std::vector<std::string>& trustedRoots, bool localEndpoint) {
  base::http::ClientTlsConfig tls;
  if (!trustedRoots.empty()) {
    tls.roots = base::http::RootsMode::kPem;
    for (const std::string& pem : trustedRoots) {
      // Each text is checked on its own before it is appended: in the joined text, a bad entry
      // would be hidden by the good ones.
      if (!base::http::HasPemCertificate(pem)) {
        return {nullptr, base::Error::New("Invalid trusted root")};
      }
      tls.roots_pem.append(pem).push_back('\n');
    }
  }
  // The appliance's own loopback endpoint presents a certificate issued for its public name.
  tls.insecure_skip_verify = localEndpoint;
  return {std::make_shared<base::http::ClientTls>(std::move(tls)), {}};
}

base::http::ClientConfig transport(std::shared_ptr<base::http::ClientTls> tls) {
  base::http::ClientConfig config;
  // One connection is enough because calls come one at a time; it stays open for 60 idle seconds,
  // so specs created in quick succession can reuse it.
  config.max_conns_per_host = 1;
  config.max_idle_conns = 1;
  config.idle_conn_timeout = std::chrono::seconds(60);
  // The engine has no separate limit for the response header: the whole-request limit covers
  // it, and the connect and handshake limits add up to one.
  config.timeout = requestTimeout;
  config.connect_timeout = std::chrono::seconds(30);
  config.tls_handshake_timeout = std::chrono::seconds(10);
  config.tcp_keepalive = std::chrono::seconds(60);
  config.proxy_from_environment = true;
  config.tls = std::move(tls);
  return config;
}

// Describes the session as two properties, the scheme and the id. The id is moved in, so the
// caller's string is not usable afterwards.
std::shared_ptr<core::SecurityContext> sessionSecurityContext(std::string sessionId) {
  auto sc = core::NewSecurityContextImpl();
  sc->SetProperty(
      std::string(dwixruntime::security::SCHEME_ID_KEY),
      dwixruntime::bindings::MakeNative(std::string(dwixruntime::security::SESSION_SCHEME_ID)));
  sc->SetProperty("sessionId", dwixruntime::bindings::MakeNative(std::move(sessionId)));
  return sc;
}

// Also false for an empty error, which is how a successful call passes straight through the checks
// below.
bool isUnauthenticated(const base::Error& err) {
  return errors::AsStdError<errors::Unauthenticated>(err) != nullptr;
}

}  // namespace

// The generated client is made from the member connector_, not from the parameter, which has been
// moved from by then. This relies on connector_ being declared before acqspecClientImpl_.
client::client(std::shared_ptr<JsonRpcConnector> connector,
               std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper)
    : connector_(std::move(connector)),
      sltsaHelper_(std::move(sltsaHelper)),
      acqspecClientImpl_(peldor_dwix_client_bindings::NewAcqSpecsClient(connector_)) {}

base::Result<std::string> client::invokeAcqSpecCreate(
    const peldor_dwix_client_bindings::AcqSpecsCreateSpec& spec) {
  try {
    base::Result<std::string> created = acqspecClientImpl_->Create(spec);
    if (!isUnauthenticated(created.err)) return created;
    Loggers().Logger().Info("Received Unauthenticated error; invoking with retry");
    if (base::Error err = renewSecurityContext()) return {{}, err};
    // The second answer is returned whatever it is, so another "unauthenticated" does not loop
    // here but reaches the caller as an ordinary error.
    return acqspecClientImpl_->Create(spec);
  } catch (...) {
    // The handler is told to recover silently, so control comes back and the caller gets an error
    // value it can treat like any failed call. The session renewal is inside the same try block.
    util::recoverable::GenericPanicHandler(std::current_exception(),
                                           util::recoverable::OnPanicRecoverSilently);
    return {{}, base::Error::New("AcqSpec.Create invocation panicked")};
  }
}

base::Error client::invokeAcqSpecDelete(const std::string& id) {
  try {
    base::Error err = acqspecClientImpl_->Delete(id);
    if (!isUnauthenticated(err)) return err;
    Loggers().Logger().Info("Received Unauthenticated error; invoking with retry");
    if (base::Error renewErr = renewSecurityContext()) return renewErr;
    return acqspecClientImpl_->Delete(id);
  } catch (...) {
    util::recoverable::GenericPanicHandler(std::current_exception(),
                                           util::recoverable::OnPanicRecoverSilently);
    return base::Error::New("AcqSpec.Delete invocation panicked");
  }
}

base::Error client::renewSecurityContext() {
  // A session of its own time limit: the deletions at shutdown need one after the run has ended.
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), requestTimeout);
  auto [sessionId, err] = sltsaHelper_->CreateSession(ctx);
  // Called before the error check, so the timer is released on both paths.
  cancel();
  if (err) {
    Loggers().Logger().Error("Error while creating dwix session on SLT", plogger::Err(err));
    return err;
  }
  // Reached only with a new session id; after a failed renewal the connector keeps what it had.
  connector_->SetSecurityContext(sessionSecurityContext(std::move(sessionId)));
  return {};
}

base::Result<std::shared_ptr<client>> newClient(const base::Context& ctx,
                                                std::shared_ptr<slthelper::SLTSAHelper> sltsaHelper,
                                                const base::Context& callCtx) {
  if (sltsaHelper == nullptr) return {nullptr, base::Error::New("empty sltsa helper")};
  auto [roots, rootsErr] = sltsaHelper->GetSltsaTrustedRootCAs(ctx);
  if (rootsErr) return {nullptr, rootsErr};
  // The parsed result only views this string, so it must stay alive until the url object below has
  // copied it.
  const std::string endpoint = sltsaHelper->GetSltsaEndpointURL(ctx);
  auto parsed = boost::urls::parse_uri_reference(endpoint);
  if (!parsed) {
    return {nullptr, base::Error::New("parse \"" + endpoint + "\": " + parsed.error().message())};
  }
  boost::urls::url url(*parsed);
  url.set_path("/api");
  auto [tls, tlsErr] = clientTls(roots, pnet::IsLocalhost(url.host_address()));
  if (tlsErr) return {nullptr, tlsErr};
  const std::unique_ptr<base::http::Client> http = base::http::NewClient(transport(std::move(tls)));
  auto connector = dwixruntime::protocol::client::NewJsonRpcConnector(
      std::string(url.buffer()), *http, {[callCtx](dwixruntime::protocol::client::connector& conn) {
        // callCtx is captured by value in both lambdas, as the connector outlives this function's
        // reference parameter.
        conn.AddDecorator([callCtx](std::shared_ptr<core::APIProvider> next) {
          return std::make_shared<boundProvider>(std::move(next), callCtx);
        });
      }});
  return {std::make_shared<client>(std::move(connector), std::move(sltsaHelper)), {}};
}

}  // namespace peldor::acqspecscreator::sltsa
