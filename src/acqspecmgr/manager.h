// The manager behind Interface and SyncInterface. Only Start and the package's tests make one.
//
// Its hooks into expiry (the _updateAndResetTimer family) and into the registration of first-
// class resources (_handleFcr...) are virtual so that a test can watch where the manager calls
// them; every hook is called with the write lock held and must not call back into the manager.
//
// Threads: muxAcqSpecs orders every change. Writers: Add, Update, DeleteByDbID,
// DeleteAllAcqSpecs, the replay of Start, the application of each advice cycle, the collecting
// part of each expiry pass and the three operations on deleted ids. Readers:
// CreateEventChannel, the two lookups by resources and counters and the paginated read of
// internal specs. The store reads of the other Retrieve operations and GetCidMids take no lock.
// exprState and delAcqSpecs are only touched under the write lock (exprState is read under the
// read lock too). The manager's lock is taken before the query-predicate handler's, never after.
//
// Tasks: the advice loop and the expiry task run on threads the manager owns from startTasks until
// ctx ends or the manager goes; the destructor ends and joins them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "acqspecmgr/acqspecmgr.h"
#include "acqspecmgr/channels.h"
#include "acqspecmgr/expiration.h"
#include "acqspecmgr/internal_spec.h"
#include "acqspecmgr/telemetry.h"
#include "acqspecmgr/validation.h"
#include "base/sync/rw_lock.h"
#include "base/sync/timer.h"

namespace peldor::acqspecmgr {

// An advice cycle of the query-predicate handler follows this long after the previous one ended.
inline constexpr base::Duration getAdviceIntervalDuration = std::chrono::seconds(600);

class acqSpecMgr : public Interface, public SyncInterface {
 public:
  // Steps of Start that need no store: the checks and tests of the environment, the empty
  // registry, the telemetry and the expiry state, whose lastExprActionSecs is now.
  explicit acqSpecMgr(const Config& config);
  // Ends the manager's tasks and waits for them.
  ~acqSpecMgr() override;
  acqSpecMgr(const acqSpecMgr&) = delete;
  acqSpecMgr& operator=(const acqSpecMgr&) = delete;

  // Start's replay of the stored specs: each active spec to the endpoint handler and its first-
  // class resources registered in one call. False when ctx ended before it was done. A store
  // that cannot be read throws base::Panic with its error.
  bool replay();
  // Starts the advice loop and the expiry task; called once, after the replay. A missing
  // ActionOnPanic throws base::Panic with util::recoverable::NilArgumentsError().
  void startTasks();

  base::Result<dbs::DbID> Add(dbs::AcqSpec& spec) override;
  EventListener CreateEventChannel(std::size_t capacity) override;
  base::Error DeleteAllAcqSpecs() override;
  base::Error DeleteByDbID(dbs::DbID id) override;
  base::Result<std::vector<dbs::AcqSpec>> GetByFcrResourcesAndCounters(
      const pcommon::RsrcIdSet& fcrs, const CounterSummaries& counters) override;
  base::Result<std::vector<dbs::AcqSpec>> GetByResourcesAndCounters(
      const std::vector<std::vector<pcommon::RsrcId>>& resources,
      const std::vector<dbs::ExpandedCounterMetadataSummary>& counters) override;
  std::vector<dbs::AcqSpecCidMid> GetCidMids(const dbs::AcqSpec& spec) override;
  dbs::AcqSpec GetDefaultAcqSpec() override;
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAcqSpecPaginated(int limit,
                                                                   dbs::DbID offsetID) override;
  base::Result<std::vector<dbs::AcqSpec>> RetrieveAll() override;
  base::Result<dbs::AcqSpec> RetrieveByDbID(dbs::DbID id) override;
  base::Error Update(dbs::AcqSpec& spec) override;

  void ResetDeletedAcqSpecsIDs() override;
  void RestoreInternalDeletedAcqSpecsIDs(const std::vector<dbs::DbID>& ids) override;
  base::Result<InternalSpecPage> RetrieveInternalAcqSpecPaginated(int limit, dbs::DbID offsetID,
                                                                  int64_t startEpoch,
                                                                  int64_t endEpoch) override;
  std::vector<dbs::DbID> RetrieveInternalDeletedAcqSpecsIDs(int limit) override;

 protected:
  // Points the expiry state and its timer at `spec` (none: nothing pending).
  virtual void _updateAndResetTimer(const dbs::AcqSpec* spec);
  // After an update that changed the spec's expiration.
  virtual void _handleModOfAcqSpec(const dbs::AcqSpec& spec);
  // After the deletion of a spec that was not internal.
  virtual void _handleDelOfAcqSpec(const dbs::AcqSpec& spec);
  // The first-class resources of specs that became active, in one call.
  virtual void _handleFcrRegistrations(const std::vector<dbs::ResourceSpec>& fcrSpecs);
  // The first-class resources no active spec holds any more, in one call.
  virtual void _handleFcrUnregistrations(const std::vector<dbs::ResourceSpec>& fcrSpecs);
  // Registers what the advice names for registration, and unregisters what it names for
  // unregistration unless an active spec still has it as its first-class resource.
  void _handleAdvice(const qphandler::AdviceToRsrcsMap& advice);

  // Ends the manager's tasks and waits for them. A subclass overriding a hook that the tasks
  // call ends them in its own destructor, before its members go.
  void endTasks();

  // Whether an expiry pass has acted on the spec, or it is internal: it holds nothing.
  bool isDone(const dbs::AcqSpec& spec) const;
  // The pending spec that expires first, the first in store order among equal expirations; none
  // when nothing is pending, or, after the warning "Error retrieving acqSpecs." and with a retry
  // of the expiry set, when the store cannot be read.
  std::optional<dbs::AcqSpec> _getFirstToExpireAcqSpec();
  // One expiry pass: expires every pending spec whose expiration has come, announces each and
  // tells the endpoint handler.
  void handleAcqSpecExpiration();

  _channels channels;
  std::shared_ptr<communicationmgr::AcqSpecReqHandler> commmgr;
  std::shared_ptr<dataaccess::AcqSpecDataInterface> coredb;
  std::shared_ptr<qphandler::QPHandler> qpHandler;
  // Fires when the next advice cycle is due; set at once when hosts are registered while it is
  // pending, so that their machines follow without waiting for the interval.
  base::Timer adviceTimer;
  std::shared_ptr<prm::ResourceRegistrar> rsrcRegistrar;
  // The ids of deleted internal specs, until the cache API takes them.
  std::unordered_set<dbs::DbID> delAcqSpecs;
  std::shared_ptr<cntrsetmgr::Interface> cntrSetMgr;
  expirationState exprState;
  base::RwLock muxAcqSpecs;
  base::Context ctx;
  util::recoverable::ActionOnPanic actionOnPanic;
  acqSpecMgrTele tele;
  validateFunc funcValidateDbsAcqSpec;
  internalSpecFunc funcIsInternalAcqSpec;
  base::Clock& clock;

 private:
  int64_t now() const;
  base::Error validate(const dbs::AcqSpec& spec, bool newSpec);
  // The store's reads with Internal set by the manager's own test.
  base::Result<std::vector<dbs::AcqSpec>> readAll();
  // readAll, a failure written as the warning "Error retrieving acqSpecs." with its error.
  base::Result<std::vector<dbs::AcqSpec>> readAllOrWarn();
  base::Result<dbs::AcqSpec> readOne(dbs::DbID id);
  void markInternal(std::vector<dbs::AcqSpec>& specs) const;
  // Whether a stored active spec other than `self` has an FCR spec equal to `fcrSpec`; a store
  // that cannot be read counts as none.
  bool _isFcrSpecFound(const dbs::ResourceSpec& fcrSpec, dbs::DbID self);
  // Sends the event and writes `message` with the numbers sent and dropped.
  void announce(acqspecevent::EType type, const dbs::AcqSpec& spec, std::string_view message);
  // The default expiration, counting an expiration 0 that asked for it.
  void fillZeroExpiration(dbs::AcqSpec& spec);

  // FCR specs split by what registers them: hosts to hand to the query-predicate handler, by
  // type handler, and virtual machines and switches for the registrar. The FCR specs that fit
  // neither are logged (and counted) and left out.
  struct fcrSplit {
    qphandler::QpToRegInfo hosts;
    std::vector<pcommon::RsrcId> nonProviders;
  };
  fcrSplit _getProvAndNonProvFCRs(const std::vector<dbs::ResourceSpec>& fcrSpecs);
  // The first-class resources of the active specs, read from the store once; none, after the
  // warning "Error retrieving acqSpecs.", when the store cannot be read.
  std::optional<pcommon::RsrcIdSet> _activeFcrs();
  // The advice loop: `cycle` each time adviceTimer fires, until tasksCtx ends.
  void processGetAdvice(const std::function<void(bool*)>& cycle);
  void handleAdviceAndResetTimer(const qphandler::AdviceToRsrcsMap& advice);
  // The expiry task: `pass` at once, then again each time the expiry timer or the retry timer
  // fires, until tasksCtx ends.
  void processExpirationTracker(const std::function<void()>& pass);
  // The collecting part of a pass over `specs`, the store's current list, under the write lock:
  // the specs expiring now, in store order, with the expiry state moved on past them and the
  // first-class resources only they held unregistered.
  std::vector<dbs::AcqSpec> takeExpired(const std::vector<dbs::AcqSpec>& specs, int64_t nowSecs);
  // The pending spec of `specs` that expires first, the first in their order among equals; null
  // when none.
  const dbs::AcqSpec* firstPending(const std::vector<dbs::AcqSpec>& specs) const;
  // Sets the retry timer after a store read of the expiry failed.
  void retryExpiryLater();

  // A pass follows this long after a store read of the expiry failed.
  base::Duration exprRetryAfterStoreError;
  // Ends with ctx or with the manager: the context of its tasks.
  base::Context tasksCtx;
  base::CancelFunc stopTasks;
  // Last, so that they are joined before any member they use is gone.
  std::jthread adviceLoop;
  std::jthread exprTracker;
};

// Start with the manager `make` builds from the config (tests build one that watches its hooks).
using managerFactory = std::function<std::shared_ptr<acqSpecMgr>(const Config&)>;
Handles start(const Config& config, const managerFactory& make);

}  // namespace peldor::acqspecmgr
