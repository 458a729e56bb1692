/*
 * Builds the controller from a checked copy of its configuration, runs its start-up and teardown,
 * and serves the calls made through Interface. Start validates, constructs and then calls start(),
 * which reads the stored summaries back before either task thread exists. Operations then reach
 * the realizer through doStage, whose send is bound to the context, while retry requests reach the
 * stager through sendTingleToStager, which drops what cannot be taken at once.
 */
#include "qcontroller/qcontroller.h"

#include <utility>

#include "base/errors/panic.h"
#include "plogger/field.h"
#include "qcontroller/controller.h"
#include "qcontroller/logger.h"
#include "util/nil_value.h"

namespace peldor::qcontroller {
namespace {

constexpr const char* kNilArguments =
    "Error: Arguments cannot be nil, interface implementations cannot be nil";

// The panic action is captured by copy, so the recover wrapper does not depend on how long the
// configuration passed in lives.
base::ExecutorConfig executorConfigOf(const Configuration& config) {
  base::ExecutorConfig ec;
  ec.workers = config.RealizerWorkers;
  ec.queue_capacity = kRealizerQueueCapacity;
  ec.name = "query realizer";
  ec.recover = [action = config.ActionOnPanic](const std::function<void()>& run) {
    util::recoverable::Func(run, action)();
  };
  return ec;
}

}  // namespace

Handles Start(const base::Context& ctx, const Configuration& c) {
  // Clock is a raw pointer and is tested on its own; the constructor dereferences it to bind
  // clock_.
  if (util::IsAnyNilValue(c.AcqSpecManager, c.QueryCurator, c.ActionOnPanic, c.SummaryRW,
                          c.ProviderPool, c.ResourceManager, c.ProviderManager) ||
      c.Clock == nullptr) {
    Loggers().Logger().Error(kNilArguments);
    throw base::Panic(kNilArguments);
  }
  if (c.ExternalOpTimeout < base::Duration::zero()) {
    throw base::Panic("Timing out to an external blocking operation must be a positive integer");
  }
  Configuration config = c;
  if (config.ExternalOpTimeout == base::Duration::zero()) {
    config.ExternalOpTimeout = defaultExternalOpTimeout;
  }
  auto controller = std::make_shared<_queryController>(ctx, std::move(config));
  controller->start();
  return {controller, controller->join()};
}

// clock_ and operations_ are built from config_, not from the moved-from parameter, so config_
// must stay declared before them in the class.
_queryController::_queryController(const base::Context& ctx, Configuration config)
    : config_(std::move(config)), clock_(*config_.Clock), operations_(executorConfigOf(config_)) {
  std::tie(ctx_, cancel_) = base::WithCancel(ctx);
}

// Cancelling comes first: the joins would otherwise wait for the caller's own context to end. The
// executor is shut down last, once the realizer that feeds it has stopped. The joinable tests
// cover a controller whose start() never got as far as creating the threads.
_queryController::~_queryController() {
  cancel_();
  if (stager_.joinable()) stager_.join();
  if (realizer_.joinable()) realizer_.join();
  operations_.Shutdown(base::ShutdownMode::kCancel);
}

void _queryController::start() {
  // Runs on the caller's thread before both tasks, so the stager's first comparison already sees
  // the queries of an earlier run and does not stage them as new.
  util::recoverable::Func([this] { loadQuerySummaries(); }, config_.ActionOnPanic)();
  realizer_ = std::jthread([this] { queryRealizerProcess(); });
  stager_ = std::jthread([this] { queryStagerProcess(); });
}

std::vector<std::shared_ptr<const QuerySpec>> _queryController::GetQuerySpecsAtOffset(
    int64_t offset) {
  std::vector<std::shared_ptr<const QuerySpec>> due;
  if (offset < 0 || offset > 59) return due;
  collection_.collectSpecsByButterQueryOffset(offset,
                                              [&](const _querySpecCollection::StoredSpec& spec) {
                                                // Tested before SetExecuting: a flag set on a spec
                                                // that is not handed out would have no caller to
                                                // reset it.
                                                if (unavailable_->contains(spec->Provider()))
                                                  return;
                                                // A spec still executing is left out, and of two
                                                // callers asking at once only one receives it.
                                                if (spec->SetExecuting()) due.push_back(spec);
                                              });
  return due;
}

void _queryController::BrokenQueryID(const pcommon::RsrcId& provider,
                                     const statsprovider::QueryID& queryID) {
  std::shared_ptr<QuerySpec> spec = collection_.getQuerySpecByProviderAndQueryID(provider, queryID);
  if (spec == nullptr) {
    Loggers().Logger().Debug("Broken query id not found",
                             plogger::String("provider", provider.String()),
                             plogger::String("query-id", queryID.str()));
    return;
  }
  doStage({opBrokenQueryID, std::move(spec)});
}

void _queryController::sendTingleToStager(const pcommon::RsrcId& provider) {
  if (ctx_.IsDone()) return;
  const plogger::Plogger log = Loggers().Logger();
  if (tingles_.TrySend({provider})) {
    log.Debug("Sent tingle", plogger::String("provider", provider.String()));
  } else {
    log.Debug("Dropped tingle", plogger::String("provider", provider.String()));
  }
}

void _queryController::doStage(_stagedQuerySpec staged) {
  // False only when the controller ended first: the operation goes with it.
  std::ignore = staging_.Send(ctx_, std::move(staged));
}

}  // namespace peldor::qcontroller
