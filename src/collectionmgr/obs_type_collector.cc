/*
 * Turns acquisition-spec events into the start and stop of a single collector. Additions and
 * removals meet in rsrcIdToCollectorInstance_, which is keyed by one fixed id and so holds at most
 * one entry: an addition starts a collector or passes its event to the running one, and a removal
 * passes its event on and retires the collector once no spec ids remain. Retired collectors move
 * to stopped_, to be dropped at a later event when their tasks have ended. mux_ is held for the
 * whole of each event and of cancelAllCollectors.
 */
#include "collectionmgr/obs_type_collector.h"

#include <unordered_map>
#include <utility>

#include "base/sync/rw_lock.h"
#include "collectionmgr/logger.h"
#include "collectionmgr/obs_collector.h"
#include "collectionmgr/stopped_collectors.h"
#include "plogger/field.h"

namespace peldor::collectionmgr {
namespace {

class obsTypeDataCollector final : public collectorTypeInterface {
 public:
  explicit obsTypeDataCollector(obsTypeDataCollectorConfig c)
      : config_(std::move(c)), telemetry_(std::make_shared<const obsTelemetry>()) {}

  void cancelAllCollectors() override {
    base::WriteGuard lock(mux_);
    for (auto& [rsrcId, collector] : rsrcIdToCollectorInstance_) {
      Loggers().Logger().Debug("Cancelling data collection for",
                               plogger::String("RsrcId", rsrcId.String()));
      retire(std::move(collector));
    }
    // Retiring moved the pointers out, so the entries now hold null. Left in place, one would be
    // found by the next addition, which would call through it instead of starting a collector.
    rsrcIdToCollectorInstance_.clear();
  }

  void handleAcqSpecManagerEvent(const Event& event) override {
    const auto& logger = Loggers().Logger();
    base::WriteGuard lock(mux_);
    // Retired collectors are released here, as events come in, because this class runs no task of
    // its own to do it.
    stopped_.dropEnded();
    using acqspecmgr::acqspecevent::EType;
    switch (event.Type) {
      case EType::NEW:
      case EType::MODIFIED:
        logger.Debug("AcqSpec create new / update event received for Observability data collector");
        handleAcqSpecAddition(event);
        return;
      case EType::DELETED:
      case EType::EXPIRED:
        logger.Debug("AcqSpec delete / expired event received for Observability data collector");
        handleAcqSpecRemoval(event);
        return;
      default:
        logger.Debug("Ignore the acp spec event ", plogger::Any("Event", eventJson(event)));
    }
  }

 private:
  void handleAcqSpecAddition(const Event& event) {
    auto found = rsrcIdToCollectorInstance_.find(rsrcId_);
    if (found != rsrcIdToCollectorInstance_.end()) {
      found->second->updateAcqSpecIds(event);
      Loggers().Logger().Debug(
          "Observability data collector for the given acqSpec is already in progress",
          plogger::Any("AcqSpec", acqSpecJson(event)));
      return;
    }
    initAndStartObsCollector(event);
  }

  void initAndStartObsCollector(const Event& event) {
    auto obs = std::make_shared<slthelper::Obs>();
    obs->IdValue = config_.inventory->GetSltUUID(config_.ctx);
    obs->DNSName = config_.obsHost;
    obs->Port = config_.obsPort;
    auto [collector, err] = startObsCollector({
        .ctx = config_.ctx,
        .actionOnPanic = config_.actionOnPanic,
        .retryIntervalSec = config_.retryIntervalSec,
        .streamDataHandler = config_.streamDataHandler,
        .providerPool = config_.providerPool,
        .obsRsrcId = rsrcId_,
        .obsInstance = std::move(obs),
        .acqSpecId = event.AcqSpec != nullptr ? event.AcqSpec->Id : 0,
        .telemetry = telemetry_,
        .clock = config_.clock,
    });
    // A failed start leaves no entry behind, so the next NEW or MODIFIED event tries again.
    if (err) {
      Loggers().Logger().Error("Received Error while starting the observability collector",
                               plogger::Err(err));
      return;
    }
    rsrcIdToCollectorInstance_[rsrcId_] = std::move(collector);
  }

  void handleAcqSpecRemoval(const Event& event) {
    auto found = rsrcIdToCollectorInstance_.find(rsrcId_);
    if (found == rsrcIdToCollectorInstance_.end()) return;
    // The collector updates its own set of spec ids from the event, so the set is read only
    // afterwards. If it still holds an id, say 9 after 7 was deleted, the collector keeps running.
    found->second->updateAcqSpecIds(event);
    if (!found->second->getAcqSpecIds().empty()) return;
    retire(std::move(found->second));
    rsrcIdToCollectorInstance_.erase(found);
  }

  // Stops the collector and keeps it until its task has ended.
  void retire(std::shared_ptr<collectorInterface> collector) {
    collector->stopDataCollection();
    stopped_.add(std::move(collector));
  }

  const obsTypeDataCollectorConfig config_;
  const pcommon::RsrcId rsrcId_ = obsRsrcId();
  // Made once and shared by the collectors started one after another.
  const std::shared_ptr<const obsTelemetry> telemetry_;
  base::RwLock mux_;
  std::unordered_map<pcommon::RsrcId, std::shared_ptr<collectorInterface>, pcommon::RsrcIdHash>
      rsrcIdToCollectorInstance_;
  stoppedCollectors stopped_;
};

}  // namespace

pcommon::RsrcId obsRsrcId() { return pcommon::GetRsrcId(pcommon::RsrcTypeObs, "OBS", "name"); }

std::shared_ptr<collectorTypeInterface> newObsTypeDataCollector(obsTypeDataCollectorConfig c) {
  return std::make_shared<obsTypeDataCollector>(std::move(c));
}

}  // namespace peldor::collectionmgr
