/*
 * Runs one thread per collector that turns a provider's stream into posted JSON-RPC texts. The
 * constructor starts the thread; run() alternates between opening a stream, which leaves it in
 * streamData_, and reading it, which takes it out again, until the child context ends. The query
 * id outlives the single streams, so a reopened stream uses the same query unless the provider
 * reports it as not found. Other threads steer the task through the child context and learn of its
 * end from ended_.
 */
#include "collectionmgr/naxt_collector.h"

#include <atomic>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "base/json/encode.h"
#include "base/sync/select.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/naxt_jrpc.h"
#include "collectionmgr/stream_canceller.h"
#include "plogger/field.h"
#include "propool/usage/usage.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/dwixstatsprovider/dwixstatsprovider.h"

namespace peldor::collectionmgr {
namespace {

using statsprovider::implementation::dwixstatsprovider::ErrorQueue;
using statsprovider::implementation::dwixstatsprovider::ResultQueue;
using NaxtResult = statsprovider::client_bindings::stats::provider::Result;

// Passed to the provider with each stream request; the task does not time the stream itself.
constexpr int64_t naxtStreamTimeoutSec = 600;

// How a read of the stream ended.
enum class readOutcome {
  // The child context ended; run() leaves its loop instead of opening another stream.
  cancelled,
  // A stream error or a closed stream: open it again at once.
  reopen,
  // A panic was caught: open it again after the retry interval.
  reopenLater,
};

// Serves the debug log only, so a result that cannot be encoded becomes "null" there and does not
// disturb the collection.
std::string resultJson(const NaxtResult& data) {
  auto [text, err] = base::json::Marshal(data);
  return err ? "null" : text;
}

class naxtDataCollector final : public collectorInterface {
 public:
  // The id and the clock are dereferenced without a check, so an id must have been verified before
  // this runs.
  explicit naxtDataCollector(naxtDataCollectorConfig c)
      : naxtCreateSpec_(std::move(c.naxtCreateSpec)),
        intervalInSec_(c.intervalInSec != 0 ? c.intervalInSec : defaultCollectionInterval),
        naxtInstance_(std::move(c.naxtInstance)),
        naxtRsrcId_(std::move(*c.naxtRsrcId)),
        naxtBufferSize_(c.naxtBufferSize != 0 ? c.naxtBufferSize : defaultNaxtBufferSize),
        retryInterval_(c.retryIntervalSec != 0
                           ? base::Duration(std::chrono::seconds(c.retryIntervalSec))
                           : sleepBeforeRetry),
        streamDataHandler_(std::move(c.streamDataHandler)),
        providerPool_(std::move(c.providerPool)),
        inventory_(std::move(c.inventory)),
        ctx_(std::move(c.ctx)),
        actionOnPanic_(std::move(c.actionOnPanic)),
        telemetry_(std::move(c.telemetry)),
        clock_(*c.clock),
        acqSpecIds_{c.acqSpecId} {
    // The child context ends with the manager's context or by this collector's own cancel
    // function, so one collector can stop alone. The thread starts last because it reads the
    // members set above.
    std::tie(childCtx_, childCtxCancelFunc_) = base::WithCancel(ctx_);
    task_ = std::jthread([this] { run(); });
  }

  ~naxtDataCollector() override {
    // The order matters: the loop ends only when the child context does, so a join without the
    // stop could wait forever. The join also waits for a provider call in progress, since those
    // calls run on ctx_.
    stopDataCollection();
    task_.join();
  }

  std::set<dbs::DbID> getAcqSpecIds() const override { return acqSpecIds_; }
  // Only asks for the stop; taskEnded() turns true once the task has left its loop.
  void stopDataCollection() override { childCtxCancelFunc_(); }
  void updateAcqSpecIds(const Event& event) override { updateAcqSpecIdSet(acqSpecIds_, event); }
  bool taskEnded() const override { return ended_.load(); }

 private:
  void run() {
    base::Duration firstWait{0};
    for (;;) {
      bool started = false;
      try {
        started = startDataCollectionWithRetry(firstWait);
      } catch (...) {
        // `started` is still false here, so if the action lets this handler return, the task ends
        // below and does not try to open again.
        util::recoverable::GenericPanicHandler(std::current_exception(), actionOnPanic_);
      }
      if (!started) break;
      const readOutcome outcome = collectDataRecovering();
      if (outcome == readOutcome::cancelled) break;
      // The wait is not spent here but at the start of the next opening, where a stop can
      // interrupt it.
      firstWait = outcome == readOutcome::reopenLater ? retryInterval_ : base::Duration{0};
    }
    ended_ = true;
  }

  // True once a stream is open; false when the collector was stopped first.
  bool startDataCollectionWithRetry(base::Duration wait) {
    const auto& logger = Loggers().Logger();
    for (;;) {
      // Each attempt passes through this call, even with a zero wait, and it is the one place
      // where a stop ends the retrying.
      if (!sleepUnlessEnded(wait, clock_, childCtx_)) {
        logger.Info("Naxt data collection has been cancelled");
        return false;
      }
      logger.Debug("Triggering periodic start naxt data collection");
      base::Error err = startDataCollection();
      if (!err) return true;
      logger.Error("Exception in starting naxt data collection", plogger::Err(err));
      // When the stream call found no such query, queryID_ has already been cleared, so trying
      // again at once creates a new one. Other errors wait, so that a failing agent is not called
      // in a tight loop.
      wait = statsprovider::IsAPIError(err, statsprovider::NotFound) ? base::Duration{0}
                                                                     : retryInterval_;
    }
  }

  base::Error startDataCollection() {
    const auto& logger = Loggers().Logger();
    // The proxy is asked for at each opening and not kept between attempts.
    auto [proxy, poolErr] =
        providerPool_->GetByObj(naxtRsrcId_, naxtInstance_, propool::usage::NotCategorized);
    if (poolErr) {
      logger.Error("Exception in getting propool instance", plogger::Err(poolErr));
      return poolErr;
    }
    // Empty at the first opening and after a lost query. Otherwise the query is reused, and a
    // broken stream costs one GetStream call without another CreateQuery.
    if (queryID_.empty()) {
      auto [created, createErr] = proxy->CreateQuery(ctx_, *naxtCreateSpec_);
      if (createErr) {
        logger.Error("Exception in create query for naxt data collection", plogger::Err(createErr));
        return createErr;
      }
      // Stored before the stream is requested, so a GetStream that fails for another reason than a
      // missing query is retried with this same query.
      queryID_ = std::move(created.Query);
    }
    statsprovider::StreamSpec spec;
    spec.Interval = intervalInSec_;
    spec.Timeout = naxtStreamTimeoutSec;
    spec.Buffer = naxtBufferSize_;
    spec.ClientId = "peldor_naxt_" + inventory_->GetSltUUID(ctx_);
    auto [stream, streamErr] = proxy->GetStream(ctx_, &queryID_, spec);
    if (streamErr) {
      logger.Error("Exception in creating stream for naxt data collection",
                   plogger::Err(streamErr));
      if (statsprovider::IsAPIError(streamErr, statsprovider::NotFound)) {
        logger.Warn("NAXT query is not found");
        // Sends the next attempt into the create branch above; with the old id kept, each retry
        // would ask for the same missing query.
        queryID_ = {};
      }
      telemetry_->errorCreatingStreamCountInc();
      return streamErr;
    }
    streamData_ = std::move(stream);
    return {};
  }

  // A panic while reading is logged and recovered whatever the configured action: collection
  // goes on after the retry interval.
  readOutcome collectDataRecovering() {
    try {
      return collectData();
    } catch (...) {
      util::recoverable::GenericPanicHandler(std::current_exception(),
                                             util::recoverable::OnPanicRecoverSilently);
      return readOutcome::reopenLater;
    }
  }

  readOutcome collectData() {
    const auto& logger = Loggers().Logger();
    // Moves the stream out of the member, so this call alone is responsible for cancelling it.
    statsprovider::StreamHandler stream = std::move(streamData_);
    streamData_ = {};
    // Set up before the casts below, so that a stream whose channels have the wrong type is
    // cancelled too when the panic leaves this function.
    streamCanceller cancelStream(std::move(stream.CancelFunc));
    std::shared_ptr<ResultQueue> data = stream.DataChan.Get<ResultQueue>();
    if (data == nullptr)
      logger.Panic("Error in casting the data result channel from the naxt stream.");
    std::shared_ptr<ErrorQueue> errs = stream.ErrChan.Get<ErrorQueue>();
    if (errs == nullptr)
      logger.Panic("Error in casting the error result channel from the naxt stream.");

    std::optional<NaxtResult> result;
    std::optional<base::Error> streamErr;
    base::Select sel;
    // Both queues are registered once and the same selection is waited on repeatedly. A received
    // item lands in the slot given here, and kData tells the two sources apart.
    const int kData = sel.Recv(*data, &result);
    sel.Recv(*errs, &streamErr);
    for (;;) {
      // Waiting on childCtx_ and not on ctx_ lets a stop of this single collector wake the task.
      base::SelectResult got = sel.Wait(childCtx_);
      if (got.Ended()) {
        logger.Info("Naxt data collection has been cancelled");
        return readOutcome::cancelled;
      }
      if (got.index == kData) {
        // A closed queue delivers no item, so `result` must not be read on this path.
        if (!got.ok) {
          logger.Error("Channel is closed. Retrying...");
          telemetry_->errorDuringDataCollectionCountInc();
          return readOutcome::reopen;
        }
        post(*result);
        continue;
      }
      // An error and a closed error channel both end the stream; only the first leaves something
      // in `streamErr` to log.
      if (got.ok) {
        logger.Error("Error in data collection from the naxt stream. Retrying...",
                     plogger::Err(*streamErr));
      } else {
        logger.Error("Error channel from the naxt stream is closed. Retrying...");
      }
      telemetry_->errorDuringDataCollectionCountInc();
      return readOutcome::reopen;
    }
  }

  // A result that cannot be wrapped is dropped alone; the stream is read on.
  void post(const NaxtResult& data) {
    const auto& logger = Loggers().Logger();
    // The level is tested first because the whole result is encoded just for this line.
    if (logger.Enabled(plogger::Level::Debug)) {
      logger.Debug("Received data from naxt stream", plogger::Any("naxtData", resultJson(data)));
    }
    auto [text, err] = getRawDataInJrpcFormat(data);
    if (err) {
      logger.Error("Error in converting naxt data into string", plogger::Err(err));
      telemetry_->errorDuringDataCollectionCountInc();
      return;
    }
    if (streamDataHandler_->PostData(&naxtRsrcId_, base::json::Value::String(text))) {
      telemetry_->successPostDataCountInc();
      return;
    }
    // A refused text is logged and counted, not kept for another try.
    logger.Warn("Posting of data to up-stream client handler failed",
                plogger::String("rsrcId", naxtRsrcId_.String()), plogger::String("naxtData", text));
    telemetry_->dataSpillDuringPostDataCountInc();
  }

  const std::shared_ptr<const statsprovider::CreateSpec> naxtCreateSpec_;
  const int64_t intervalInSec_;
  const std::shared_ptr<const slthelper::Naxt> naxtInstance_;
  const pcommon::RsrcId naxtRsrcId_;
  const int64_t naxtBufferSize_;
  const base::Duration retryInterval_;
  const std::shared_ptr<streammgr::StreamDataHandler> streamDataHandler_;
  const std::shared_ptr<propool::ProviderProxyPool> providerPool_;
  const std::shared_ptr<slthelper::SLTInventoryHelper> inventory_;
  const base::Context ctx_;
  const util::recoverable::ActionOnPanic actionOnPanic_;
  const std::shared_ptr<const naxtTelemetry> telemetry_;
  base::Clock& clock_;
  base::Context childCtx_;
  base::CancelFunc childCtxCancelFunc_;
  // Only the task reads and writes these two.
  statsprovider::QueryID queryID_;
  // Holds a stream only from a successful startDataCollection() until collectData() takes it.
  statsprovider::StreamHandler streamData_;
  // Only the type collector, under its lock.
  std::set<dbs::DbID> acqSpecIds_;
  // Atomic because the task writes it while other threads may ask taskEnded().
  std::atomic<bool> ended_ = false;
  std::jthread task_;
};

}  // namespace

// The checks come before construction because constructing already dereferences the id and starts
// the thread. The handler, pool, inventory, telemetry and clock are not checked, so the caller
// must set them.
base::Result<std::shared_ptr<collectorInterface>> startNaxtCollector(naxtDataCollectorConfig c) {
  const auto& logger = Loggers().Logger();
  logger.Info("NAXT");
  if (c.naxtCreateSpec == nullptr || c.naxtInstance == nullptr || !c.naxtRsrcId) {
    logger.Error("Nil values supplied for init naxt collector");
    return {nullptr, util::recoverable::NilArgumentsError()};
  }
  logger.Info("naxtBufferSize",
              plogger::Int("naxt Buffer Size",
                           c.naxtBufferSize != 0 ? c.naxtBufferSize : defaultNaxtBufferSize));
  return {std::make_shared<naxtDataCollector>(std::move(c)), {}};
}

}  // namespace peldor::collectionmgr
