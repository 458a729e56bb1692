/*
 * Passes SOAP requests to the inner round tripper and, when one fails with NotAuthenticated, logs
 * in again and sends it once more. The login uses a user and password or a signed token, whichever
 * this object was given. A login's own requests carry a mark in their context, which stops them
 * from starting another login if they come back through here. Logins on one object run one at a
 * time under its mutex, while ordinary requests take no lock.
 */
#include "slthelper/relogin.h"

#include <cxxabi.h>
#include <fmt/core.h>

#include <cstdlib>
#include <typeinfo>

#include "plogger/field.h"
#include "plogger/plogger.h"
#include "slthelper/logger.h"
#include "torvane/dal25/methods/body.h"
#include "torvane/dal25/soap/call_context.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"

namespace peldor::slthelper {
namespace {

namespace soap = torvane::dal25::soap;
namespace methods = torvane::dal25::methods;
namespace types = torvane::dal25::types;

// Marks the context of a login's own requests.
inline constexpr base::ContextKey<bool> kLoggingIn{"slthelper login in progress"};

const base::Error& errNilRequest() {
  static const base::Error err = base::Error::New("Error: Bad input: request is nil");
  return err;
}

// A body holds a request unless its request member is empty.
bool HasRequest(soap::HasFault& req) {
  base::reflect::Value record = req.Record();
  if (!record) return false;
  // Bodies with known slots are answered directly; others are looked up by member name below.
  if (const methods::BodySlots* slots = methods::SlotsOf(record)) return bool(slots->req);
  auto [member, err] = record.FieldByName("Req");
  // A record without a "Req" member cannot be shown to be empty, so it counts as holding a
  // request, as does a member that is not a pointer.
  if (err) return true;
  return member.kind() != base::reflect::Kind::kPtr || !member.IsNil();
}

// The unqualified C++ type name of the body record ("RetrievePropertiesBody"); names no values.
std::string RecordTypeName(const soap::HasFault& req) {
  const char* mangled = typeid(req).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  // __cxa_demangle allocates with malloc, so the buffer needs free, after `name` has copied it.
  // Freeing null after a failure is harmless.
  std::free(demangled);
  if (std::size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

bool IsNotAuthenticated(const base::Error& err) {
  // Errors that are not SOAP faults, such as a broken connection, give null here and so never lead
  // to a login.
  const auto* fault = err.As<soap::soapFaultError>();
  return fault != nullptr &&
         types::PartOf<types::NotAuthenticated>(fault->fault.DalFault()) != nullptr;
}

bool IsWaitForUpdatesEx(const soap::HasFault& req) {
  const auto* body = dynamic_cast<const methods::BodyBase*>(&req);
  return body != nullptr && body->Element() == "WaitForUpdatesEx";
}

}  // namespace

// Readies `res` for a second attempt, which would otherwise start with the first one's fault still
// in it. False means the fault could not be removed, and RoundTrip then does not resend.
bool clearResultFault(soap::HasFault& res) {
  if (res.Fault() == nullptr) return true;
  auto* body = dynamic_cast<methods::BodyBase*>(&res);
  if (body == nullptr) return false;
  body->ClearFault();
  return true;
}

reloginRoundTripper::reloginRoundTripper(std::shared_ptr<soap::RoundTripper> inner,
                                         std::weak_ptr<torvane::session::Manager> manager,
                                         getCredentialsFuncType credentials,
                                         getSignerFuncType signer,
                                         std::shared_ptr<inventoryTelemetry> telemetry)
    : innerRoundTripper(std::move(inner)),
      sessionManager(std::move(manager)),
      getCredentialsFunc(std::move(credentials)),
      getSignerFunc(std::move(signer)),
      tele(std::move(telemetry)) {}

std::string reloginRoundTripper::Identity() const {
  return fmt::format("reloginRoundTripper@{}", static_cast<const void*>(this));
}

base::Error reloginRoundTripper::RoundTrip(const base::Context& ctx, soap::HasFault& req,
                                           soap::HasFault& res) {
  plogger::Plogger log = Loggers().Logger();
  if (!HasRequest(req)) {
    log.Error("Bad input: request is nil");
    return errNilRequest();
  }
  // Checked first so that the type name is not demangled for each request when debug logging is
  // off.
  if (log.Enabled(plogger::Level::Debug)) {
    log.Debug("Invoke method", plogger::String("req", RecordTypeName(req)));
  }
  base::Error err = innerRoundTripper->RoundTrip(ctx, req, res);
  if (!err) return {};

  // The mark matters because login holds its mutex while its requests run: a nested login would
  // wait for that same mutex.
  if (IsNotAuthenticated(err) && ctx.Value(kLoggingIn) == nullptr) {
    log.Warn("reloginRoundTripper attempting relogin", plogger::String("rt", Identity()),
             plogger::String("req", RecordTypeName(req)), plogger::Err(err));
    tele->sltLoginRetryCount->Inc(1);
    // An error tests true on failure, so this reads "login succeeded and the old fault is gone".
    // Otherwise `err` keeps the first NotAuthenticated, and the login's own error is only logged.
    if (!login(ctx) && clearResultFault(res)) {
      // Sent once more at most: a second NotAuthenticated is returned like any other error.
      err = innerRoundTripper->RoundTrip(ctx, req, res);
      if (!err) return {};
    }
  }

  // A wait for updates that ends with its context is expected, so it is logged at debug level; the
  // caller still gets the error.
  if (ctx.Err() && IsWaitForUpdatesEx(req)) {
    log.Debug("WaitForUpdatesEx context timed out");
  } else {
    log.Error("Invoke method failed", plogger::String("req", RecordTypeName(req)),
              plogger::Err(err));
  }
  return err;
}

base::Error reloginRoundTripper::login(const base::Context& ctx) {
  // Requests that meet NotAuthenticated together queue here, and each performs its own login in
  // turn.
  std::lock_guard lock(loginMu_);
  Loggers().Logger().Info("reloginRoundTripper logging in", plogger::String("rt", Identity()));
  base::Error err = loginOnce(base::WithValue(ctx, kLoggingIn, true));
  if (err) {
    tele->sltLoginErrorCount->Inc(1);
    Loggers().Logger().Error("Failed to login to SLT", plogger::Err(err));
  }
  return err;
}

base::Error reloginRoundTripper::loginOnce(const base::Context& ctx) {
  // The weak pointer does not keep the manager alive between logins; the lock holds it for this
  // one, or fails once the manager is gone.
  std::shared_ptr<torvane::session::Manager> manager = sessionManager.lock();
  if (!manager) return base::Error::New("the management-server connection is closed");
  // Credentials win when both functions are set. Without them getSignerFunc is called unchecked,
  // so it must be set.
  if (getCredentialsFunc) {
    auto [user, password] = getCredentialsFunc();
    return manager->Login(ctx, torvane::session::UserInfo{std::move(user), std::move(password)});
  }
  auto [signer, err] = getSignerFunc(ctx);
  if (err) return err;
  soap::Header header;
  header.SignWith(std::move(signer));
  // The signer travels in the context, so it applies to the requests of this login and not to
  // later ones.
  return manager->LoginByToken(soap::WithHeader(ctx, std::move(header)));
}

}  // namespace peldor::slthelper
