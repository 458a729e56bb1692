/*
 * Sends REST calls under a shared session id and replaces that id when the server refuses it. A
 * call reads the stored id, makes one attempt with it and, if there was no id or the answer was
 * 401, logs in and makes one more. The id it started with travels along to the renewal, where it
 * is compared with the stored one, so a task that comes late adopts the newer session instead of
 * overwriting it. Which login is used depends on which function the factory at the end passed in.
 */
#include "sltservices/client.h"

#include <tuple>
#include <utility>

#include "introspect/telemetry.h"
#include "sltservices/errors.h"
#include "sltservices/kivra_session.h"
#include "sltservices/service_request.h"
#include "sltservices/soap_client.h"

namespace peldor::sltservices {

Client::Client(std::shared_ptr<torvane::dal25::soap::Client> web,
               getCredentialsFuncType credentials, getSignerFuncType signer)
    : soapClient(std::move(web)),
      getCredentialsFunc(std::move(credentials)),
      getSignerFunc(std::move(signer)) {}

base::Error Client::Do(const base::Context& ctx, std::string_view method, std::string_view path,
                       std::string_view query, base::reflect::Value args,
                       base::reflect::Value result) {
  // This copy is the id the attempt really used. Reading the member again after a 401 could give
  // another task's new id, and the comparison would then replace a good session.
  const std::string sessionID = SessionID();
  if (!sessionID.empty()) {
    base::Error err = doRoundTrip(ctx, method, path, query, sessionID, args, result);
    // Success leaves here too, as does a transport failure; 401 alone goes on to the renewal.
    if (!IsHTTPStatus(err, 401)) return err;
  }
  auto [renewed, err] = renewSessionIfEqual(ctx, sessionID);
  if (err) {
    tele->renewSessionFailed.fetch_add(1);
    return err;
  }
  // Counts each login that worked, the very first included and also those whose session was then
  // discarded in favour of another task's.
  tele->renewSessionSuccessful.fetch_add(1);
  // The result is not examined for 401 again, which is what limits a call to two attempts.
  return doRoundTrip(ctx, method, path, query, renewed, args, result);
}

base::Error Client::doRoundTrip(const base::Context& ctx, std::string_view method,
                                std::string_view path, std::string_view query,
                                const std::string& sessionID, base::reflect::Value args,
                                base::reflect::Value result) {
  // The request is built anew from `args` on each attempt, since invokeService takes it over by
  // move.
  auto [request, err] = createServiceRequest(method, path, query, args, soapClient->URL());
  if (err) return err;
  if (!sessionID.empty()) request.header.Set(kSessionHeader, sessionID);
  return invokeService(ctx, *soapClient, std::move(request), result);
}

base::Result<std::string> Client::renewSessionIfEqual(const base::Context& ctx,
                                                      const std::string& oldID) {
  base::Result<std::string> opened;
  if (getCredentialsFunc) {
    Credentials credentials = getCredentialsFunc(ctx);
    opened = CreateKivraSessionBasic(ctx, *soapClient, credentials.UserName, credentials.Password);
  } else {
    opened = CreateKivraSessionSAML(ctx, *soapClient, getSignerFunc);
  }
  // The stored id is left as it was, so the next call starts from the same state and tries to log
  // in again.
  if (opened.err) return {"", opened.err};
  auto [stored, current] = setSessionIDIfEqual(oldID, opened.value);
  if (!stored) {
    // Another task renewed first; the session opened here would only linger on the server,
    // which lets it expire when the delete fails.
    std::ignore = DeleteKivraSession(ctx, *soapClient, opened.value);
  }
  return {std::move(current), {}};
}

std::pair<bool, std::string> Client::setSessionIDIfEqual(const std::string& oldID,
                                                         const std::string& newID) {
  // Comparison and store share one lock. With s1 stored and two tasks bringing s2 and s3 for s1,
  // the first stores s2; the second finds s2, not s1, and is given s2.
  std::lock_guard lock(mux);
  if (_sessionID != oldID) return {false, _sessionID};
  _sessionID = newID;
  return {true, newID};
}

std::string Client::SessionID() const {
  std::lock_guard lock(mux);
  return _sessionID;
}

void Client::RegisterTelemetry(std::string_view name) const {
  const std::string prefix = std::string(name) + ".sltservices.";
  // The lambda holds the counters, not `this`, so reading the gauge stays valid once the client is
  // gone.
  introspect::GetOrCreateTelemetryGaugeFunc(prefix + "renew-session-successful", [t = tele] {
    return static_cast<double>(t->renewSessionSuccessful.load());
  });
  introspect::GetOrCreateTelemetryGaugeFunc(prefix + "renew-session-failed", [t = tele] {
    return static_cast<double>(t->renewSessionFailed.load());
  });
}

std::shared_ptr<Client> NewBasicAuthClient(std::string_view clientName, std::string_view host,
                                           int port, getCredentialsFuncType getCredentialsFunc) {
  // The null signer is never called: renewSessionIfEqual looks at the credentials function first.
  // The SAML factory leaves that one null to reach the other branch.
  auto client = std::make_shared<Client>(CreateSoapClient(host, port),
                                         std::move(getCredentialsFunc), nullptr);
  client->RegisterTelemetry(clientName);
  return client;
}

std::shared_ptr<Client> NewSAMLAuthClient(std::string_view clientName, std::string_view host,
                                          int port, getSignerFuncType getSignerFunc) {
  auto client =
      std::make_shared<Client>(CreateSoapClient(host, port), nullptr, std::move(getSignerFunc));
  client->RegisterTelemetry(clientName);
  return client;
}

}  // namespace peldor::sltservices
