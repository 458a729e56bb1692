/*
 * Runs the VM and DVS type managers behind the two public interfaces. Start checks its arguments,
 * builds one resourceManager and hands it out as registrar and manager together with its stop
 * signal. Calls that take a list split it with group and pass each part to the type manager at the
 * same index, while calls about a single resource find theirs with managerOf. The type managers
 * share one wait group, event channel and executor. When the context ends and the wait group
 * empties, a closing task closes the channel and then the stop signal.
 */
#include "prm/prm.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

#include "base/errors/panic.h"
#include "base/sync/executor.h"
#include "base/sync/wait_group.h"
#include "introspect/telemetry.h"
#include "prm/logger.h"
#include "prm/rtm_helper.h"
#include "prm/rtm_types.h"
#include "util/nil_value.h"

namespace peldor::prm {
namespace {

// Counts lists, not events: a list of fifty events takes one place, and so does an empty one.
constexpr std::size_t kEventChannelCapacity = 1000;

struct rsrcMgrTelemetry {
  std::shared_ptr<introspect::Summary> toBridgeIDExecTimeSummary =
      introspect::GetOrCreateTelemetrySummary("prm.rm.to-bridgeID-execution-time-summary");
  std::shared_ptr<introspect::Summary> fromBridgeIDExecTimeSummary =
      introspect::GetOrCreateTelemetrySummary("prm.rm.from-bridgeID-execution-time-summary");
};

base::ExecutorConfig executorConfig(const Config& config) {
  base::ExecutorConfig c;
  c.workers = config.RegistrationWorkers;
  c.queue_capacity = config.RegistrationQueue;
  c.name = "resource registrations";
  return c;
}

// Records the nanoseconds from its making to its end in a summary.
class execTime {
 public:
  explicit execTime(introspect::Summary& summary) : summary_(summary) {}
  // Recording in the destructor covers every way out of the timed scope, an exception included.
  // The summary is held by reference and must outlive this object.
  ~execTime() {
    summary_.Update(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - start_)
                                            .count()));
  }
  execTime(const execTime&) = delete;
  execTime& operator=(const execTime&) = delete;

 private:
  introspect::Summary& summary_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The front of the type managers: it groups every request by resource type and merges the
// answers. It holds no lock of its own: the type managers are entered during start, before the
// interfaces are handed out, and never change.
class resourceManager final : public ResourceRegistrar, public ResourceManager {
 public:
  resourceManager(const base::Context& parent,
                  std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
                  util::recoverable::ActionOnPanic action, Config config)
      : inventory_(std::move(inventory)),
        actionOnPanic_(std::move(action)),
        config_(std::move(config)),
        registrations_(executorConfig(config_)) {
    std::tie(ctx_, cancel_) = base::WithCancel(parent);
  }

  // Ends the component's context, then joins every task it owns: the registrations still
  // queued are dropped (they would offer nothing any more), those running finish.
  ~resourceManager() override {
    // Must come first: the closing task joined below waits for the type managers' tasks, which run
    // until the context ends.
    cancel_();
    registrations_.Shutdown(base::ShutdownMode::kCancel);
    // The executor is shut down before this, so no registration is still running when the type
    // managers are destroyed.
    rTypeToRTM_.clear();
    // Not joinable when start threw before it reached the closing task, for example because a
    // tracker was missing.
    if (closingTask_.joinable()) closingTask_.join();
  }

  resourceManager(const resourceManager&) = delete;
  resourceManager& operator=(const resourceManager&) = delete;

  // Kept out of the constructor because starting a type manager can throw. By then the object is
  // complete, so its destructor runs and ends whatever was already started.
  void start() {
    rtmHelperConfig shared;
    // This and the executor below are passed as plain pointers to members, so the type managers
    // must not outlive this object.
    shared.wgRTMs = &wgRTMs_;
    shared.sltInventory = inventory_;
    shared.rmChannel = rmChannel_;
    shared.actionOnPanic = actionOnPanic_;
    shared.clock = config_.Clock;
    shared.registrations = &registrations_;
    rTypeToRTM_.push_back({pcommon::RsrcTypeVM, startResourceManagerVm(ctx_, shared, config_)});
    rTypeToRTM_.push_back({pcommon::RsrcTypeDVS, startResourceManagerDvs(ctx_, shared, config_)});
    Loggers().Logger().Debug("Completed ResourceManager configuration");
    // Started after both type managers, so that Wait cannot find the group empty before they have
    // been set up. The channel is closed ahead of stopped_, so a caller that waited for the signal
    // finds the channel closed.
    closingTask_ = std::jthread([this] {
      wgRTMs_.Wait();
      Loggers().Logger().Info("ResourceManager cancelled");
      rmChannel_.Close();
      stopped_.Close();
    });
  }

  base::DoneSignal stopped() const { return stopped_; }

  void RegisterRsrcs(const std::vector<pcommon::RsrcId>& ids) override {
    std::vector<RsrcIdRefs> lists = group(ids);
    for (std::size_t i = 0; i < lists.size(); ++i) rTypeToRTM_[i].rtm->registerRsrcs(lists[i]);
  }

  void UnregisterRsrcs(const std::vector<pcommon::RsrcId>& ids) override {
    std::vector<RsrcIdRefs> lists = group(ids);
    for (std::size_t i = 0; i < lists.size(); ++i) rTypeToRTM_[i].rtm->unregisterRsrcs(lists[i]);
  }

  base::Chan<ResourceEventList> ClaimEventsChannel() override { return rmChannel_; }

  RidToRidMap FromBridgeID(const std::vector<pcommon::RsrcId>& bridgeIds) override {
    return convert(bridgeIds, *tele_.fromBridgeIDExecTimeSummary,
                   &resourceTypeManager::fromBridgeID);
  }

  std::vector<pcommon::RsrcId> GetProvidersForResource(const pcommon::RsrcId& id) override {
    resourceTypeManager* rtm = managerOf(id.RsrcType);
    // A type without a manager gives an empty answer and, unlike in the list calls, no log record.
    if (rtm == nullptr) return {};
    return rtm->getProvidersForResource(id);
  }

  pcommon::RsrcIdSet GetRelevantFCRsForProvider(const pcommon::RsrcId& provider) override {
    pcommon::RsrcIdSet out;
    // The provider's own type does not tell which resources it serves, so every type manager is
    // asked and adds to the same set.
    for (const typeManager& t : rTypeToRTM_) t.rtm->getRelevantFCRsForProvider(provider, out);
    return out;
  }

  bool IsSchemeConversionNeeded(const pcommon::RsrcId* id) override {
    // A null id and an id of an unknown type both answer false.
    if (id == nullptr) return false;
    resourceTypeManager* rtm = managerOf(id->RsrcType);
    return rtm != nullptr && rtm->isSchemeConversionNeeded();
  }

  std::vector<pcommon::RsrcId> RsrcsPresent(const std::vector<pcommon::RsrcId>& ids) override {
    std::vector<RsrcIdRefs> lists = group(ids);
    std::vector<pcommon::RsrcId> out;
    out.reserve(ids.size());
    for (std::size_t i = 0; i < lists.size(); ++i) rTypeToRTM_[i].rtm->rsrcsPresent(lists[i], out);
    return out;
  }

  RidToRidMap ToBridgeID(const std::vector<pcommon::RsrcId>& ids) override {
    return convert(ids, *tele_.toBridgeIDExecTimeSummary, &resourceTypeManager::toBridgeID);
  }

 private:
  using conversion = void (resourceTypeManager::*)(const RsrcIdRefs&, RidToRidMap&);

  // One map of every type manager's answer, the time it took recorded in `timing`.
  RidToRidMap convert(const std::vector<pcommon::RsrcId>& ids, introspect::Summary& timing,
                      conversion convertOneType) {
    // Made before the grouping, so the recorded time covers that as well as the conversions.
    execTime timed(timing);
    std::vector<RsrcIdRefs> lists = group(ids);
    RidToRidMap out;
    // convertOneType points to a method of the base interface, and unique_ptr offers no ->*
    // operator, hence the get() on each manager.
    for (std::size_t i = 0; i < lists.size(); ++i) {
      (rTypeToRTM_[i].rtm.get()->*convertOneType)(lists[i], out);
    }
    return out;
  }

  struct typeManager {
    pcommon::RsrcType rType;
    std::unique_ptr<rtmHelper> rtm;
  };

  resourceTypeManager* managerOf(const pcommon::RsrcType& rType) const {
    for (const typeManager& t : rTypeToRTM_) {
      if (t.rType == rType) return t.rtm.get();
    }
    return nullptr;
  }

  // The ids of each type manager, in the order of rTypeToRTM_; ids of other types are logged
  // and left out.
  std::vector<RsrcIdRefs> group(const std::vector<pcommon::RsrcId>& ids) const {
    // One list for each type manager even if it stays empty, so callers can use the same index for
    // both vectors and every manager is called.
    std::vector<RsrcIdRefs> lists(rTypeToRTM_.size());
    for (RsrcIdRefs& list : lists) list.reserve(ids.size());
    for (const pcommon::RsrcId& id : ids) {
      // With VM at 0 and DVS at 1, a HOST id runs on to i = 2, the size of the vector, and is
      // skipped.
      std::size_t i = 0;
      while (i < rTypeToRTM_.size() && rTypeToRTM_[i].rType != id.RsrcType) ++i;
      if (i == rTypeToRTM_.size()) {
        Loggers().Logger().Info("ResourceType unknown to the ResourceManager",
                                plogger::String("rType", id.RsrcType.str()));
        continue;
      }
      // Stores a pointer into the caller's vector, valid only while that vector lives. Work that
      // outlasts the call, such as a queued registration, needs its own copy of the id.
      lists[i].push_back(&id);
    }
    return lists;
  }

  base::Context ctx_;
  base::CancelFunc cancel_;
  std::shared_ptr<slthelper::SLTInventoryHelper> inventory_;
  util::recoverable::ActionOnPanic actionOnPanic_;
  // Declared ahead of registrations_, whose initialiser reads this member; the constructor's
  // argument has been moved from by then.
  Config config_;
  base::Chan<ResourceEventList> rmChannel_{kEventChannelCapacity};
  base::WaitGroup wgRTMs_;
  base::Executor registrations_;
  rsrcMgrTelemetry tele_;
  // Filled by start alone, and its order fixes the index that the lists from group go by.
  std::vector<typeManager> rTypeToRTM_;
  base::DoneSignal stopped_;
  std::jthread closingTask_;
};

}  // namespace

Handles Start(const base::Context& ctx, std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
              util::recoverable::ActionOnPanic action) {
  return Start(ctx, std::move(inventory), std::move(action), Config{});
}

Handles Start(const base::Context& ctx, std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
              util::recoverable::ActionOnPanic action, Config config) {
  // Has to stand before the moves below, which would leave the arguments empty.
  if (util::IsAnyNilValue(inventory, action, config.Clock, config.StartVmTracker,
                          config.StartDvsTracker)) {
    throw base::Panic(util::recoverable::NilArgumentsError());
  }
  auto rm = std::make_shared<resourceManager>(ctx, std::move(inventory), std::move(action),
                                              std::move(config));
  rm->start();
  // Both interface pointers share one object, so it is destroyed, and its tasks joined, only when
  // the last of them is dropped.
  return {rm, rm, rm->stopped()};
}

}  // namespace peldor::prm
