// One execution of a query: through a pooled proxy, with a 45-second limit, its result posted to
// the stats controller.
#include <chrono>
#include <utility>

#include "plogger/field.h"
#include "propool/usage/usage.h"
#include "sampling_manager/logger.h"
#include "sampling_manager/sampler.h"
#include "statsprovider/errors.h"

namespace peldor::sampling_manager {
namespace {

using namespace std::chrono_literals;

constexpr base::Duration kExecuteTimeout = 45s;

// Whether the provider handed back a result: always without an error, and with one when the
// provider still filled in what it sampled.
bool resultCameBack(const base::Result<statsprovider::ExecuteResult>& r) {
  // An error does not by itself mean failure: one non-empty part of the value is enough for the
  // caller to post it and skip the retry.
  if (!r.err) return true;
  const statsprovider::ExecuteResult& res = r.value;
  return !res.Query.empty() || !res.Snapshots.empty() || !res.Response.IsNil();
}

}  // namespace

// The retry loop calls this again for each attempt, so every attempt gets a pooled proxy and the
// full time limit anew. A true second member of the outcome asks for another attempt.
sampMgr::executionOutcome sampMgr::executeQueryAndPostResult(const qcontroller::QuerySpec& spec) {
  const auto& logger = Loggers().Logger();
  logger.Debug("Executing query", plogger::String("query-spec", spec.String()));
  auto [proxy, poolErr] = config_.ProPool->Get(spec.Provider(), propool::usage::SamplingManager);
  if (poolErr || !proxy) {
    logger.Error("Provider is not available",
                 plogger::String("ProviderID", spec.Provider().IdValue), plogger::Err(poolErr));
    return {};
  }

  // Read after the pool lookup, so the duration covers only the call. The retry loop adds it to
  // its total: a first retry failing after 45 s adds 5 + 45 = 50 s towards the 600 s limit.
  const base::Time start = clock_.Now();
  base::Result<statsprovider::ExecuteResult> executed;
  {
    auto [queryCtx, cancel] = base::WithTimeout(ctx_, kExecuteTimeout, clock_);
    executed = proxy->ExecuteQuery(queryCtx, spec.QueryID());
    cancel();
  }
  const base::Duration duration = clock_.Now() - start;

  if (resultCameBack(executed)) {
    auto result = std::make_unique<statsprovider::ExecuteResult>(std::move(executed.value));
    // A refused post is only counted and logged; the query is not executed again for it.
    if (!config_.StatsCntlr->PostData(spec.Provider(), std::move(result))) {
      telemetry_.spillPostData->Inc(1);
      logger.Warn("Spill while posting data");
    }
    return {duration, false};
  }
  // Reached only when nothing came back. An unknown query is reported to the query controller
  // instead of being retried.
  if (statsprovider::IsAPIError(executed.err, statsprovider::QueryNotFound)) {
    telemetry_.queriesNotFound->Inc(1);
    logger.Error("QueryNotFound", plogger::Err(executed.err));
    notifyToQueryController(spec);
    return {duration, false};
  }
  logger.Error("Query Failed, retry again", plogger::String("query-spec", spec.String()),
               plogger::Err(executed.err));
  return {duration, true};
}

// Also called when the retry loop gives up on a query.
void sampMgr::notifyToQueryController(const qcontroller::QuerySpec& spec) {
  Loggers().Logger().Warn("Bad Query", plogger::String("query-spec", spec.String()));
  config_.QueryCntlr->BrokenQueryID(spec.Provider(), spec.QueryID());
}

}  // namespace peldor::sampling_manager
