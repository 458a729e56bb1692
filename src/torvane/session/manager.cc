/*
 * Sends the session requests of one client and remembers the session they yield. The requests take
 * the session manager's reference from This() first, so service content without one gives an error
 * before anything is sent. Where a reply carries a result, the error is checked before the
 * response pointer, and a null response becomes an error too. The logins and CloneSession fill
 * `userSession_`, Logout clears it and SessionIsActive reads it, while UserSession asks the server
 * and leaves it alone.
 */
#include "torvane/session/manager.h"

#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/mo/collectors.h"
#include "torvane/dal25/soap/dal_fault_error.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/property/collector.h"
#include "torvane/session/locale.h"

namespace peldor::torvane::session {
namespace {

namespace methods = dal25::methods;

// A successful reply without the response element.
base::Error NoResponse(std::string_view method) {
  return base::Error::New(std::string(method) + ": the reply holds no response");
}

}  // namespace

// Gives an empty reference in the case where This() reports an error.
types::ManagedObjectReference Manager::Reference() const {
  return client_->ServiceContent.SessionManager.value_or(types::ManagedObjectReference{});
}

base::Result<types::ManagedObjectReference> Manager::This() const {
  if (!client_->ServiceContent.SessionManager) {
    return {{}, base::Error::New("session: the server's service content names no session manager")};
  }
  return {*client_->ServiceContent.SessionManager, {}};
}

void Manager::Keep(types::UserSession session) {
  // Each store swaps in a new const record, so a reader that loaded the previous pointer keeps an
  // unchanged session.
  userSession_.store(std::make_shared<const types::UserSession>(std::move(session)));
}

// Sends the locale to the server; the process-wide setting that the logins read is not touched.
base::Error Manager::SetLocale(const base::Context& ctx, std::string locale) {
  auto [self, err] = This();
  if (err) return err;
  return methods::SetLocale(ctx, *client_, {self, std::move(locale)}).err;
}

base::Error Manager::Login(const base::Context& ctx, const std::optional<UserInfo>& u) {
  auto [self, this_err] = This();
  if (this_err) return this_err;
  types::Login req;
  req.This = self;
  req.Locale = session::Locale();
  // Without user info the two fields keep their defaults; a missing password is sent as an empty
  // one.
  if (u) {
    req.UserName = u->Username;
    req.Password = u->Password.value_or("");
  }
  auto [res, err] = methods::Login(ctx, *client_, req);
  if (err) return err;
  if (res == nullptr) return NoResponse("Login");
  Keep(std::move(res->Returnval));
  return {};
}

base::Error Manager::LoginExtensionByCertificate(const base::Context& ctx, std::string key) {
  auto [self, this_err] = This();
  if (this_err) return this_err;
  if (!client_->SoapClient) {
    return base::Error::New("session: the client has no SOAP client to log in with");
  }
  boost::urls::url u = client_->SoapClient->URL();
  std::shared_ptr<dal25::Client> chosen = client_;
  std::shared_ptr<dal25::soap::Client> tunnel = client_->SoapClient->Tunnel();
  // When the tunnel's URL names another host, the login goes through a temporary client over the
  // tunnel, with a copy of the service content. With equal hosts `client_` itself sends it.
  if (u.host() != tunnel->URL().host()) {
    chosen = std::make_shared<dal25::Client>();
    chosen->SoapClient = tunnel;
    chosen->RoundTripper = tunnel;
    chosen->ServiceContent = client_->ServiceContent;
  }

  types::LoginExtensionByCertificate req;
  req.This = self;
  req.ExtensionKey = std::move(key);
  req.Locale = session::Locale();
  auto [res, err] = methods::LoginExtensionByCertificate(ctx, *chosen, req);
  if (err) return err;
  if (res == nullptr) return NoResponse("LoginExtensionByCertificate");

  const std::string from(chosen->SoapClient->URL().buffer());
  // After a login through the tunnel the session's cookies sit in the tunnel client's jar under
  // its URL. Filing them under the client's own URL lets later requests of `client_` carry the new
  // session; a failed login returns before this copy.
  client_->SoapClient->Jar()->SetCookies(u.buffer(), chosen->SoapClient->Jar()->Cookies(from));
  Keep(std::move(res->Returnval));
  return {};
}

base::Error Manager::LoginByToken(const base::Context& ctx) {
  auto [self, this_err] = This();
  if (this_err) return this_err;
  auto [res, err] = methods::LoginByToken(ctx, *client_, {self, session::Locale()});
  if (err) return err;
  if (res == nullptr) return NoResponse("LoginByToken");
  Keep(std::move(res->Returnval));
  return {};
}

base::Error Manager::Logout(const base::Context& ctx) {
  auto [self, this_err] = This();
  if (this_err) return this_err;
  // On failure the kept session stays, so SessionIsActive goes on asking the server about it.
  if (base::Error err = methods::Logout(ctx, *client_, {self}).err) return err;
  userSession_.store(nullptr);
  return {};
}

// Reads the `currentSession` property. Having no session is a result, not an error: a
// NotAuthenticated fault gives `std::nullopt` with an empty error, and other failures are passed
// on.
base::Result<std::optional<types::UserSession>> Manager::UserSession(const base::Context& ctx) {
  auto [self, this_err] = This();
  if (this_err) return {std::nullopt, this_err};
  dal25::mo::SessionManager sm;
  base::Error err =
      property::DefaultCollector(client_).RetrieveOne(ctx, self, {"currentSession"}, &sm);
  if (err) {
    const auto* fault = err.As<dal25::soap::dalFaultError>();
    if (fault != nullptr && types::PartOf<types::NotAuthenticated>(fault->Fault()) != nullptr) {
      return {std::nullopt, {}};
    }
    return {std::nullopt, err};
  }
  return {std::move(sm.CurrentSession), {}};
}

base::Error Manager::TerminateSession(const base::Context& ctx, std::vector<std::string> ids) {
  auto [self, err] = This();
  if (err) return err;
  return methods::TerminateSession(ctx, *client_, {self, std::move(ids)}).err;
}

base::Result<bool> Manager::SessionIsActive(const base::Context& ctx) {
  auto [self, this_err] = This();
  if (this_err) return {false, this_err};
  std::shared_ptr<const types::UserSession> kept = userSession_.load();
  // With nothing kept, as before a login or after a logout, the answer is false without a request.
  // The reference was checked first, so a missing session manager is still an error.
  if (!kept) return {false, {}};
  auto [res, err] = methods::SessionIsActive(ctx, *client_, {self, kept->Key, kept->UserName});
  if (err) return {false, err};
  if (res == nullptr) return {false, NoResponse("SessionIsActive")};
  return {res->Returnval, {}};
}

// The tickets acquired here and below go to the caller only; `userSession_` does not change.
base::Result<types::SessionManagerGenericServiceTicket> Manager::AcquireGenericServiceTicket(
    const base::Context& ctx, types::BaseSessionManagerServiceRequestSpec spec) {
  auto [self, this_err] = This();
  if (this_err) return {{}, this_err};
  auto [res, err] = methods::AcquireGenericServiceTicket(ctx, *client_, {self, std::move(spec)});
  if (err) return {{}, err};
  if (res == nullptr) return {{}, NoResponse("AcquireGenericServiceTicket")};
  return {std::move(res->Returnval), {}};
}

base::Result<types::SessionManagerLocalTicket> Manager::AcquireLocalTicket(const base::Context& ctx,
                                                                           std::string userName) {
  auto [self, this_err] = This();
  if (this_err) return {{}, this_err};
  auto [res, err] = methods::AcquireLocalTicket(ctx, *client_, {self, std::move(userName)});
  if (err) return {{}, err};
  if (res == nullptr) return {{}, NoResponse("AcquireLocalTicket")};
  return {std::move(res->Returnval), {}};
}

base::Result<std::string> Manager::AcquireCloneTicket(const base::Context& ctx) {
  auto [self, this_err] = This();
  if (this_err) return {"", this_err};
  auto [res, err] = methods::AcquireCloneTicket(ctx, *client_, {self});
  if (err) return {"", err};
  if (res == nullptr) return {"", NoResponse("AcquireCloneTicket")};
  return {std::move(res->Returnval), {}};
}

base::Error Manager::CloneSession(const base::Context& ctx, std::string ticket) {
  auto [self, this_err] = This();
  if (this_err) return this_err;
  auto [res, err] = methods::CloneSession(ctx, *client_, {self, std::move(ticket)});
  if (err) return err;
  if (res == nullptr) return NoResponse("CloneSession");
  // A cloned session is kept like one from a login, so SessionIsActive then asks about its key and
  // user name.
  Keep(std::move(res->Returnval));
  return {};
}

}  // namespace peldor::torvane::session
