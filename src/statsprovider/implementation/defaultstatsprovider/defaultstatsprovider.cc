/*
 * Turns stats operations into calls through the shared invoker and wraps them in token handling.
 * Operations that send a request go through invokeWithRetry, which picks the token, sends, and on
 * a refusal prepares a second send. Profile set-up has its own path with an admin token that is
 * passed along as an argument and not kept in the provider. Results land in a local record that is
 * handed out only on success; execute results and counter lists are first adapted to the host's
 * id. The current token is the one piece of provider state that changes, and it has its own mutex.
 */
#include "statsprovider/implementation/defaultstatsprovider/defaultstatsprovider.h"

#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "base/errors/panic.h"
#include "base/json/encode.h"
#include "base/reflect/interface.h"
#include "plogger/field.h"
#include "statsprovider/client_profile.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/defaultstatsprovider/create_spec.h"
#include "statsprovider/implementation/defaultstatsprovider/logger.h"
#include "util/nil_value.h"
#include "util/recoverable/recoverable.h"

namespace peldor::statsprovider::implementation::defaultstatsprovider {
namespace {

using invoker::Input;
using invoker::OutputOf;

constexpr const char* kCounters = "com.tuvora.stats.provider.counters";
constexpr const char* kQueries = "com.tuvora.stats.provider.queries";
constexpr const char* kClientProfiles = "com.tuvora.qbx.authentication.client_profiles";
constexpr const char* kTrustedAdminRole = "trusted-admin";
constexpr const char* kNotImplemented = "Error: Not implemented";

using SecCtxPtr = std::shared_ptr<const DwixSecurityContext>;

// The host no longer accepts the token it was sent.
bool IsTokenRefused(const base::Error& err) {
  // UNAUTHORIZED is left out because it leads to the profile set-up, not just to a new token. Both
  // callers pass the outcome of a call unchecked, so a success has to give false here.
  return IsSystemicError(err, QbxTokenContext) || IsSystemicError(err, DwixUnauthenticated);
}

// Gives a failed token fetch the code that a host uses for a refused token, and keeps only the
// text of the fetch's error. The callers return it at once, so it does not set off another
// renewal.
base::Error UnauthenticatedError(const base::Error& fetchErr) {
  StatsProviderError spErr;
  spErr.ErrorCode = std::string(DwixUnauthenticated);
  spErr.ErrMsg = fetchErr.Text();
  return ToError(std::move(spErr));
}

template <class T>
std::string JSONOf(const T& record) {
  // A record that cannot be encoded is logged as "null"; logging does not fail the operation.
  auto [json, err] = base::json::Marshal(record);
  return err ? "null" : std::move(json);
}

// Logs `record` at debug level under "Result", encoding it only when the record is written.
template <class T>
void DebugResult(plogger::Message msg, const T& record) {
  const plogger::Plogger logger = Loggers().Logger();
  if (logger.Enabled(plogger::Level::Debug))
    logger.Debug(msg, plogger::Any("Result", JSONOf(record)));
}

class defaultStatsProvider final : public Interface {
 public:
  explicit defaultStatsProvider(Config config) : c_(std::move(config)) {}

  base::Result<CreateResult> CreateQuery(const base::Context& ctx,
                                         const CreateSpec& spec) override {
    CreateResult result;
    // An error drops whatever the record holds by then, so a caller never gets a partly filled
    // result along with an error.
    if (base::Error err = invokeWithRetry(ctx, kQueries, "create", spec, OutputOf(result))) {
      return {{}, err};
    }
    DebugResult("CreateResult", result);
    return {std::move(result), {}};
  }

  base::Error DeleteQuery(const base::Context& ctx, const QueryID& query) override {
    // The empty output stands for a result that nobody needs; only the error counts.
    return invokeWithRetry(ctx, kQueries, "delete", query, {});
  }

  base::Result<ExecuteResult> ExecuteQuery(const base::Context& ctx,
                                           const QueryID& query) override {
    ExecuteResult result;
    if (base::Error err = invokeWithRetry(ctx, kQueries, "execute", query, OutputOf(result))) {
      return {{}, err};
    }
    // The rewrite comes before the logging, so the log shows what the caller gets. The converter
    // can be dereferenced because NewDefaultStatsProvider refuses a config without one.
    result.ModifyExecuteResult(c_.rsrcID, *c_.converter, c_.appendProIDExecResult);
    DebugResult("ExecuteResult", result);
    return {std::move(result), {}};
  }

  base::Result<QueryInfo> GetQuery(const base::Context& ctx, const QueryID& query) override {
    QueryInfo info;
    if (base::Error err = invokeWithRetry(ctx, kQueries, "get", query, OutputOf(info))) {
      return {{}, err};
    }
    DebugResult("QueryInfo", info);
    return {std::move(info), {}};
  }

  // Reads none of its arguments, so the query pointer may be null.
  base::Result<StreamHandler> GetStream(const base::Context&, const QueryID*,
                                        const StreamSpec&) override {
    return {{}, base::Error::New(kNotImplemented)};
  }

  // Asks for the counter list with the largest possible `since`, 9223372036854775807, so that the
  // host has no changes to report, and drops the answer. Like any other call it may renew the
  // token or register the client profile on its way, and false always comes with the error that
  // explains it.
  base::Result<bool> IsAvailable(const base::Context& ctx) override {
    ListResult ignored;
    if (base::Error err = invokeWithRetry(
            ctx, kCounters, "list", std::numeric_limits<std::int64_t>::max(), OutputOf(ignored))) {
      return {false, err};
    }
    return {true, {}};
  }

  base::Result<bool> IsNetworkLayerPooled() override { return c_.invoker->IsNetworkLayerPooled(); }

  base::Result<ListResult> ListCounters(const base::Context& ctx, std::int64_t since) override {
    ListResult result;
    if (base::Error err = invokeWithRetry(ctx, kCounters, "list", since, OutputOf(result))) {
      return {{}, err};
    }
    result.ModifyListResult(c_.rsrcID);
    DebugResult("ListResult", result);
    return {std::move(result), {}};
  }

  base::Result<std::vector<QueryID>> ListQueries(const base::Context& ctx) override {
    std::vector<QueryID> queries;
    // The operation has no arguments, but an input has to be given, hence the empty one.
    if (base::Error err = invokeWithRetry(
            ctx, kQueries, "list", invoker::reqresphandlers::EmptyInput{}, OutputOf(queries))) {
      return {{}, err};
    }
    DebugResult("QueryID", queries);
    return {std::move(queries), {}};
  }

  // Not offered by hosts; answered without a request (and without unwinding, which a pooled
  // call would carry to the process's panic action).
  base::Error UpdateQuery(const base::Context&, const QueryID&, const UpdateSpec&) override {
    return base::Error::New(kNotImplemented);
  }

 private:
  plogger::Field HostID() const { return plogger::String("HostID", c_.rsrcID.IdValue); }

  // Copies the pointer under the lock, so the caller's token stays alive and unchanged even if
  // another call replaces secCtx_ while the request is under way.
  SecCtxPtr currentSecCtx() const {
    std::lock_guard lock(secMu_);
    return secCtx_;
  }

  // Fetches a token, stores it for later calls and returns it. On failure secCtx_ is not touched.
  base::Result<SecCtxPtr> updateSecurityContext(const base::Context& ctx) {
    auto [fresh, err] = c_.secCtxProvider->GetSecurityContext(ctx, c_.rsrcID.IdValue, c_.qbxiName,
                                                              kPeldorAdminRole);
    if (err) {
      Loggers().Logger().Error("Error getting host token", HostID(), plogger::Err(err));
      return {nullptr, UnauthenticatedError(err)};
    }
    auto stored = std::make_shared<const DwixSecurityContext>(std::move(fresh));
    // Taken only after the fetch, so other calls can go on reading the current token while a slow
    // fetch runs. If two calls renew at the same time, each fetches its own token and the later
    // store stays.
    std::lock_guard lock(secMu_);
    secCtx_ = stored;
    // Returns the token fetched here instead of reading secCtx_ again, which another call may have
    // replaced by now.
    return {std::move(stored), {}};
  }

  // Differs from updateSecurityContext in the role and in that the token is returned by value and
  // not stored: each profile set-up starts with a fetch of its own.
  base::Result<DwixSecurityContext> getTrustedAdminsSecurityContext(const base::Context& ctx) {
    auto [admin, err] = c_.secCtxProvider->GetSecurityContext(ctx, c_.rsrcID.IdValue, c_.qbxiName,
                                                              kTrustedAdminRole);
    if (err) {
      Loggers().Logger().Error("Error getting host token", HostID(), plogger::Err(err),
                               plogger::String("api_type", kTrustedAdminRole));
      return {{}, UnauthenticatedError(err)};
    }
    return {std::move(admin), {}};
  }

  base::Error invoke(const base::Context& ctx, const DwixSecurityContext& secCtx,
                     const std::string& endpoint, std::string_view service,
                     std::string_view operation, const Input& input,
                     const base::reflect::Any& output) {
    return c_.invoker->Invoke(ctx, secCtx, endpoint, service, operation, input, output);
  }

  // Sends at most twice. Example for a new provider whose first send is refused: fetch token 1,
  // send, fetch token 2, send again, which makes two fetches and two requests. `input` and
  // `output` serve both sends, so they must live until this returns.
  base::Error invokeWithRetry(const base::Context& ctx, std::string_view service,
                              std::string_view operation, const Input& input,
                              const base::reflect::Any& output) {
    SecCtxPtr secCtx = currentSecCtx();
    // Only a provider that has not yet stored a token gets here; an expired one is found out by
    // the host's refusal.
    if (!secCtx) {
      Loggers().Logger().Debug("Get host token", HostID());
      auto [fresh, err] = updateSecurityContext(ctx);
      if (err) return err;
      secCtx = std::move(fresh);
    }
    base::Error err = invoke(ctx, *secCtx, c_.endpointURI, service, operation, input, output);
    if (IsTokenRefused(err)) {
      c_.tele.AuthnExpiredCountInc();
      Loggers().Logger().Debug("Host token expired, retrying", HostID());
    } else if (IsSystemicError(err, Unauthorized)) {
      Loggers().Logger().Info("Unauthorized error, creating client profile", HostID());
      // A failed set-up ends the call with the set-up's error, which replaces the host's
      // UNAUTHORIZED.
      if (base::Error setupErr = ensureClientProfilePresentAndUptodate(ctx)) return setupErr;
    } else {
      // Success leaves here as well as the errors that neither a new token nor a profile would
      // cure, such as transport failures.
      return err;
    }
    // Both kinds of refusal need a new token; after the set-up, the retry does not reuse the one
    // that was refused.
    auto [fresh, fetchErr] = updateSecurityContext(ctx);
    if (fetchErr) return fetchErr;
    return invoke(ctx, *fresh, c_.endpointURI, service, operation, input, output);
  }

  // The counterpart of invokeWithRetry for the "api" endpoint. It has no branch for UNAUTHORIZED,
  // so profile calls cannot start another profile set-up. A renewed token serves this one retry;
  // the caller's `admin` stays as it was.
  base::Error invokeWithRetryWithAdminPrivilege(const base::Context& ctx,
                                                const DwixSecurityContext& admin,
                                                std::string_view operation, const Input& input,
                                                const base::reflect::Any& output) {
    base::Error err =
        invoke(ctx, admin, c_.apiEndpointURI, kClientProfiles, operation, input, output);
    if (!IsTokenRefused(err)) return err;
    c_.tele.AuthnExpiredCountInc();
    Loggers().Logger().Debug("Host token with Admin Privilege expired, retrying", HostID());
    auto [fresh, fetchErr] = getTrustedAdminsSecurityContext(ctx);
    if (fetchErr) return fetchErr;
    return invoke(ctx, fresh, c_.apiEndpointURI, kClientProfiles, operation, input, output);
  }

  // Tries to create the profile first and looks for an existing one only when the host answers
  // AlreadyExists; then it brings that profile's grants up to the spec. An empty error means that
  // the profile was created or updated and the caller may retry.
  base::Error ensureClientProfilePresentAndUptodate(const base::Context& ctx) {
    const plogger::Plogger logger = Loggers().Logger();
    auto [admin, adminErr] = getTrustedAdminsSecurityContext(ctx);
    if (adminErr) {
      logger.Error("Failure fetching host token with trust admin privilege", plogger::Err(adminErr),
                   HostID());
      return adminErr;
    }
    auto [spec, specErr] = getClientProfileCreateSpec(ctx, c_.fetchIssuerAliasAndDomainFunc);
    if (specErr) {
      logger.Error("Could not construct client profile spec", plogger::Err(specErr), HostID());
      return specErr;
    }

    ClientProfileID created;
    base::Error err =
        invokeWithRetryWithAdminPrivilege(ctx, admin, "create", *spec, OutputOf(created));
    if (!err) {
      logger.Info("Client profile created successfully", plogger::String("profile", created.str()),
                  HostID());
      return {};
    }
    // AlreadyExists is the one error that leads on to the update; others end the set-up.
    if (!IsSystemicError(err, AlreadyExists)) {
      logger.Error("Unhandled error for createClientProfile", plogger::Err(err), HostID());
      return err;
    }

    // Filters by the same three values that the create was sent with, to find the profile that
    // stood in its way.
    ClientProfileFilterSpec filter{spec->ExternalGroupName, spec->Domain, spec->IssuerAlias};
    std::vector<ClientProfileSummary> profiles;
    err = invokeWithRetryWithAdminPrivilege(ctx, admin, "list", filter, OutputOf(profiles));
    if (err) {
      logger.Error("Error fetching client profile", plogger::Err(err), HostID(),
                   plogger::Any("filter_spec", JSONOf(filter)));
      return err;
    }
    DebugResult("ListClientProfiles", profiles);
    // Guards the front() below, which must not be called on an empty list.
    if (profiles.empty()) {
      logger.Error("No client profile found but got AlreadyExistsErr", HostID());
      return base::Error::New(
          "AlreadyExists error found on create, but list API returned no client profiles");
    }

    // Takes the first match and leaves further ones alone. Only the grants are sent, since the
    // filter has already matched the other values.
    ClientProfileUpdateSpec update{profiles.front().ProfileID, spec->Grants};
    err = invokeWithRetryWithAdminPrivilege(ctx, admin, "update", update, {});
    if (err) {
      logger.Error("Error updating client profile", plogger::Err(err), HostID(),
                   plogger::Any("update_spec", JSONOf(update)));
      return err;
    }
    logger.Info("Client profile updated successfully",
                plogger::String("profile", update.ProfileID.str()), HostID());
    return {};
  }

  // Const after construction, so concurrent calls read it without a lock.
  const Config c_;
  mutable std::mutex secMu_;
  // Null until the first call; replaced whole, never edited.
  SecCtxPtr secCtx_;
};

}  // namespace

Telemetry RegisterTelemetry() {
  // Get-or-create lets each provider's config register anew and still count on the same counter.
  return Telemetry(introspect::GetOrCreateTelemetryCounter(std::string("statsprovider.default.") +
                                                           "authn-expired-count"));
}

std::shared_ptr<Interface> NewDefaultStatsProvider(Config config) {
  // Checked once before the config is moved, so the methods can use these four members without
  // null checks of their own.
  if (util::IsAnyNilValue(config.invoker, config.secCtxProvider, config.converter,
                          config.fetchIssuerAliasAndDomainFunc)
          .found) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  return std::make_shared<defaultStatsProvider>(std::move(config));
}

}  // namespace peldor::statsprovider::implementation::defaultstatsprovider
