// The realizer task: makes the providers and the query-spec collection agree with the staged
// operations.
#include <string>
#include <utility>

#include "base/errors/panic.h"
#include "base/sync/timer.h"
#include "plogger/field.h"
#include "propool/usage/usage.h"
#include "qcontroller/controller.h"
#include "qcontroller/logger.h"
#include "statsprovider/errors.h"

namespace peldor::qcontroller {
namespace {

constexpr const char* kImpossibleOperation =
    "An unexpected operation received by query realizer. Must be impossible due to enum use.";

// The create failures that say the provider cannot be reached or will not have us, rather than
// that this one request failed: retrying them is left to the provider manager's availability.
bool isSystemicCreateFailure(const base::Error& err) {
  for (const std::string_view code :
       {statsprovider::DwixUnauthenticated, statsprovider::HttpTransportLayerError,
        statsprovider::ServiceNotAvailable}) {
    if (statsprovider::IsSystemicError(err, statsprovider::SystemicErrorType(code))) return true;
  }
  return false;
}

// The default text of each message, each followed by "||".
std::string locMessagesOf(const std::vector<statsprovider::LocalizableMessage>& messages) {
  std::string joined;
  for (const statsprovider::LocalizableMessage& m : messages) {
    joined += m.DefaultMessage;
    joined += "||";
  }
  return joined;
}

// A wait that the controller's end does not cut short.
void plainWait(base::Clock& clock) {
  std::ignore = base::Sleep(base::Context::Background(), kRetryWait, clock);  // never ends early
}

}  // namespace

void _queryController::queryRealizerProcess() {
  const plogger::Plogger log = Loggers().Logger();
  join_.RealizerReady.Close();
  for (;;) {
    base::RecvResult<_stagedQuerySpec> r = staging_.Recv(ctx_);
    if (r.status == base::RecvStatus::kCanceled) {
      log.Info("Received cancellation", plogger::String("sub-component", "query-realizer"));
      return;
    }
    if (r.status == base::RecvStatus::kClosed) {
      log.Info("Staging area closed, I'm leaving",
               plogger::String("sub-component", "query-realizer"));
      return;
    }
    _stagedQuerySpec& staged = *r.item;
    log.Info("Received staged QuerySpec", plogger::Int("operation-type", staged.operation));
    switch (staged.operation) {
      case opNew:
      case opDeleted: {
        const bool create = staged.operation == opNew;
        // The executor runs each one under the recovery wrapper; an error here means the
        // controller ended while waiting for room, which drops the operation.
        std::ignore = operations_.Submit(ctx_, [this, create, spec = std::move(staged.querySpec)] {
          if (create) {
            realizeQuerySpec(spec);
          } else {
            deleteQueryFromProvider(spec);
          }
        });
        break;
      }
      case opBrokenQueryID:
        handleBrokenQueryID(*staged.querySpec);
        break;
      case opProviderDrop:
        removeQuerySpec(*staged.querySpec);
        break;
      default:
        log.Error(kImpossibleOperation, plogger::Int("bogus-op", staged.operation));
        throw base::Panic(kImpossibleOperation);
    }
  }
}

std::shared_ptr<statsprovider::Interface> _queryController::proxyOf(
    const pcommon::RsrcId& provider) {
  auto [proxy, err] = config_.ProviderPool->Get(provider, propool::usage::QueryController);
  if (err) {
    Loggers().Logger().Error("Could not get a provider proxy.",
                             plogger::String("provider-idvalue", provider.IdValue),
                             plogger::Err(err));
    return nullptr;
  }
  return proxy;
}

void _queryController::realizeQuerySpec(const std::shared_ptr<QuerySpec>& spec) {
  const plogger::Plogger log = Loggers().Logger();
  const pcommon::RsrcId& provider = spec->Provider();
  statsprovider::CreateSpec request;
  request.TimeToLive = QueryMaxTTLSec;
  request.CounterInstances = spec->CounterInstances();

  const std::shared_ptr<statsprovider::Interface> proxy = proxyOf(provider);
  if (proxy == nullptr) return;
  auto [callCtx, cancelCall] = base::WithTimeout(ctx_, config_.ExternalOpTimeout, clock_);
  auto [created, err] = proxy->CreateQuery(callCtx, request);
  cancelCall();
  if (err) {
    log.Warn("Could not create stats query in provider", plogger::Err(err),
             plogger::String("provider-idvalue", provider.IdValue));
    tele_.providerRPCError->Inc(1);
    if (isSystemicCreateFailure(err)) {
      log.Error("There was a problem with provider availability or our authentication with it",
                plogger::String("query_spec", spec->String()), plogger::Err(err));
      config_.ProviderManager->ProviderUnavailableHint(provider);
      return;
    }
    log.Debug("Retrying creation of stats query in the provider",
              plogger::String("query_spec", spec->String()), plogger::Err(err));
    plainWait(clock_);
    sendTingleToStager(provider);
    tele_.potentialCreateRetry->Inc(1);
    return;
  }

  log.Info("Stats query created", plogger::String("provider-idvalue", provider.IdValue),
           plogger::String("QueryID", created.Query.str()),
           plogger::String("loc-messages", locMessagesOf(created.Messages)));
  spec->setQueryID(created.Query);
  tele_.createSpecOk->Inc(1);
  if (!collection_.add(*spec)) {
    // An equal query, staged by an earlier plan, was created first and the collection keeps it.
    // This one would be sampled by nobody and its row never deleted, so it goes at once.
    deleteUnheldQuery(*proxy, provider, created.Query);
    return;
  }
  addToSummaryDB(*spec);
  // A plan computed while another creation for this provider was in flight did not see that
  // query, so the provider may now hold two for one interval, sampling the same counters twice:
  // planning again deletes the one no proposal wants.
  for (const QuerySpec& held : collection_.getQuerySpecsByProvider(provider)) {
    if (held.Interval() == spec->Interval() && held.Hash() != spec->Hash()) {
      sendTingleToStager(provider);
      break;
    }
  }
}

void _queryController::deleteUnheldQuery(statsprovider::Interface& proxy,
                                         const pcommon::RsrcId& provider,
                                         const statsprovider::QueryID& query) {
  auto [callCtx, cancelCall] = base::WithTimeout(ctx_, config_.ExternalOpTimeout, clock_);
  const base::Error err = proxy.DeleteQuery(callCtx, query);
  cancelCall();
  if (!err) return;
  // Left to expire at the end of its time to live.
  Loggers().Logger().Warn("Could not delete query in provider", plogger::Err(err),
                          plogger::String("provider-idvalue", provider.IdValue));
  tele_.providerRPCError->Inc(1);
}

void _queryController::deleteQueryFromProvider(const std::shared_ptr<QuerySpec>& spec) {
  removeQuerySpec(*spec);
  const pcommon::RsrcId& provider = spec->Provider();
  const std::shared_ptr<statsprovider::Interface> proxy = proxyOf(provider);
  if (proxy == nullptr) return;
  constexpr int kAttempts = 2;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    auto [callCtx, cancelCall] = base::WithTimeout(ctx_, config_.ExternalOpTimeout, clock_);
    const base::Error err = proxy->DeleteQuery(callCtx, spec->QueryID());
    cancelCall();
    if (!err) return;
    Loggers().Logger().Warn("Could not delete query in provider", plogger::Err(err),
                            plogger::String("provider-idvalue", provider.IdValue));
    tele_.providerRPCError->Inc(1);
    if (attempt == kAttempts) return;  // left to expire at the end of its time to live
    tele_.providerRPCRetryLite->Inc(1);
    plainWait(clock_);
  }
}

void _queryController::handleBrokenQueryID(const QuerySpec& spec) {
  removeQuerySpec(spec);
  sendTingleToStager(spec.Provider());
  tele_.brokenQueryID->Inc(1);
}

void _queryController::removeQuerySpec(const QuerySpec& spec) {
  std::ignore = collection_.removeConditionally(spec, true);  // gone already is as good
  deleteFromSummaryDB(spec);
}

}  // namespace peldor::qcontroller
