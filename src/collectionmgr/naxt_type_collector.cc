/*
 * Reacts to acquisition-spec events by holding at most one active collector for the agent. A NEW
 * or MODIFIED event starts it, or is passed to the one already there; a DELETED or EXPIRED event
 * that leaves it without spec ids retires it. Retired collectors leave the map and move to
 * stopped_, which is tidied at the next event. Both public methods take the write lock for their
 * whole run, and the private helpers rely on it being held.
 */
#include "collectionmgr/naxt_type_collector.h"

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/json/encode.h"
#include "base/sync/rw_lock.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/naxt_collector.h"
#include "collectionmgr/naxt_query_spec.h"
#include "collectionmgr/stopped_collectors.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {
namespace {

using acqspecmgr::acqspecevent::EType;

class naxtTypeDataCollector final : public collectorTypeInterface {
 public:
  explicit naxtTypeDataCollector(naxtTypeDataCollectorConfig c)
      : config_(std::move(c)),
        naxtInstance_(std::make_shared<const slthelper::Naxt>(config_.naxtInstance)),
        telemetry_(std::make_shared<const naxtTelemetry>()) {}

  void cancelAllCollectors() override {
    base::WriteGuard lock(mux_);
    for (auto& [rsrcId, byInterval] : rsrcIdToCollectorInst_) {
      Loggers().Logger().Debug("Cancelling data collection for",
                               plogger::String("RsrcId", rsrcId.String()));
      retire(byInterval);
    }
    // Cleared after the loop, because erasing an entry inside it would invalidate the iterator in
    // use.
    rsrcIdToCollectorInst_.clear();
  }

  void handleAcqSpecManagerEvent(const Event& event) override {
    const auto& logger = Loggers().Logger();
    base::WriteGuard lock(mux_);
    // Runs on every event, even one that is then ignored, so retired collectors are let go without
    // a timer or thread for the purpose.
    stopped_.dropEnded();
    switch (event.Type) {
      case EType::NEW:
      case EType::MODIFIED:
        logger.Debug("AcqSpec create new / update event received for naxt data collector");
        handleAcqSpecAddition(event);
        return;
      case EType::DELETED:
      case EType::EXPIRED:
        logger.Debug("AcqSpec delete / expired event received for naxt data collector");
        handleAcqSpecRemoval(event);
        return;
      default:
        logger.Debug("Ignore the acp spec event ", plogger::Any("Event", eventJson(event)));
    }
  }

 private:
  using byIntervalMap = std::map<int64_t, std::shared_ptr<collectorInterface>>;

  // Returns null when either level of the map has no entry. That includes an agent entry whose
  // inner map is empty, which is what a failed start leaves behind.
  std::shared_ptr<collectorInterface> stored() const {
    auto byRsrcId = rsrcIdToCollectorInst_.find(rsrcId_);
    if (byRsrcId == rsrcIdToCollectorInst_.end()) return nullptr;
    auto byInterval = byRsrcId->second.find(defaultCollectionInterval);
    return byInterval == byRsrcId->second.end() ? nullptr : byInterval->second;
  }

  void handleAcqSpecAddition(const Event& event) {
    if (auto collector = stored()) {
      collector->updateAcqSpecIds(event);
      Loggers().Logger().Debug("Naxt data collector for the given acqSpec is already in progress",
                               plogger::Any("AcqSpec", acqSpecJson(event)));
      return;
    }
    // The caller has nothing to do with a failed start: it is logged, and the next event of a
    // NAXT spec tries again.
    std::ignore = initAndStartNaxtCollector(event);
  }

  base::Error initAndStartNaxtCollector(const Event& event) {
    const auto& logger = Loggers().Logger();
    // This creates the inner map before the start is known to work. On failure it stays empty, and
    // stored() reads that as no collector, so the next event tries again.
    byIntervalMap& byInterval = rsrcIdToCollectorInst_[rsrcId_];
    auto [getter, err] = buildQuerySpecGetter(config_.querySpecFilePath);
    if (err) {
      logger.Error("Received Error while starting the naxt collector", plogger::Err(err));
      return err;
    }
    auto createSpec = std::make_shared<statsprovider::CreateSpec>();
    createSpec->TimeToLive = statsprovider::QueryMaxTTLSec;
    createSpec->CounterInstances = getter->getNaxtQuerySpec();
    // The text serves the log line alone: if it cannot be made, "null" is logged and the start
    // goes on.
    auto [specText, specErr] = base::json::Marshal(createSpec->CounterInstances);
    logger.Info("Query Spec read from file",
                plogger::Any("NAXT query spec", specErr ? "null" : specText));
    // createSpec is moved away here and must not be used below. The shared parts of config_ are
    // copied instead, since a later start needs them again. An event without a spec starts the
    // collector with spec id 0.
    auto [collector, startErr] = startNaxtCollector({
        .naxtCreateSpec = std::move(createSpec),
        .intervalInSec = defaultCollectionInterval,
        .naxtInstance = naxtInstance_,
        .naxtRsrcId = rsrcId_,
        .naxtBufferSize = config_.naxtBufferSize,
        .retryIntervalSec = config_.retryIntervalSec,
        .streamDataHandler = config_.streamDataHandler,
        .providerPool = config_.providerPool,
        .inventory = config_.inventory,
        .ctx = config_.ctx,
        .actionOnPanic = config_.actionOnPanic,
        .acqSpecId = event.AcqSpec != nullptr ? event.AcqSpec->Id : 0,
        .telemetry = telemetry_,
        .clock = config_.clock,
    });
    if (startErr) return startErr;
    // Stored only after a successful start; an entry made earlier would make stored() report a
    // collector that never ran.
    byInterval[defaultCollectionInterval] = std::move(collector);
    return {};
  }

  void handleAcqSpecRemoval(const Event& event) {
    auto collector = stored();
    if (collector == nullptr) return;
    collector->updateAcqSpecIds(event);
    // With ids 1 and 2 held, removing 1 leaves the collector running and removing 2 goes on to
    // retire it.
    if (!collector->getAcqSpecIds().empty()) return;
    // No check for a missing entry is needed, because stored() has just found the collector under
    // this key and the lock is still held.
    auto byRsrcId = rsrcIdToCollectorInst_.find(rsrcId_);
    retire(byRsrcId->second);
    rsrcIdToCollectorInst_.erase(byRsrcId);
  }

  // Stops the collectors and keeps them until their tasks have ended.
  void retire(byIntervalMap& byInterval) {
    for (auto& [interval, collector] : byInterval) {
      // The stop must come before the move, which leaves the pointer in the map null.
      collector->stopDataCollection();
      stopped_.add(std::move(collector));
    }
    byInterval.clear();
  }

  // Members are initialised in the order they are declared, and naxtInstance_ is built from this
  // one, so it must stay above it.
  const naxtTypeDataCollectorConfig config_;
  const pcommon::RsrcId rsrcId_ = naxtRsrcId();
  const std::shared_ptr<const slthelper::Naxt> naxtInstance_;
  const std::shared_ptr<const naxtTelemetry> telemetry_;
  // Guards the two containers below and, through the event handling, the spec ids held in each
  // collector.
  base::RwLock mux_;
  std::unordered_map<pcommon::RsrcId, byIntervalMap, pcommon::RsrcIdHash> rsrcIdToCollectorInst_;
  stoppedCollectors stopped_;
};

}  // namespace

pcommon::RsrcId naxtRsrcId() { return pcommon::GetRsrcId(pcommon::RsrcTypeNaxt, "NAXT", "name"); }

std::shared_ptr<collectorTypeInterface> newNaxtTypeDataCollector(naxtTypeDataCollectorConfig c) {
  return std::make_shared<naxtTypeDataCollector>(std::move(c));
}

}  // namespace peldor::collectionmgr
