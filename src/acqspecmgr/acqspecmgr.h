// The acquisition-spec manager: every addition, change and deletion of an acquisition spec passes
// through it. It validates the spec, writes it to the core store, tells the endpoint handler of
// the communication manager, keeps the first-class resources of the active specs registered and,
// once its lock is released, announces the change to its listeners as an event.
//
// The store is the only copy of the specs: every operation reads what it needs from it. A spec
// whose memo begins with "tuvora-qel-internal;" is internal (never in the agent-platform
// environment): stored like any other, but no event, endpoint link or registration names it.
// The manager decides that from the memo of every record it reads, whatever the store's flag.
//
// At its Expiration a spec stops being active: its first-class resources are unregistered unless
// another spec still holds them, the listeners get EXPIRED and then, outside the lock, the endpoint
// handler hears of it. The spec stays stored and the retrieve operations still return it. Specs
// that expired while the service was down are done from the start and get no event.
//
// Ownership: records passed in stay the caller's; Add and Update complete them (Id, Expiration,
// CreatedAt, ModifiedAt, Internal). The endpoint handler and every listener get copies of their
// own. Records and lists returned belong to the caller.
//
// Threads: every operation may be called from any thread once Start has returned. Changes hold
// the manager's write lock across the store, the endpoint handler and the registrations; events
// go out after it is released (DeleteAllAcqSpecs excepted), so two changes made at once may
// reach a listener in the other order than they reached the store. The manager's lock is always
// taken before the listener registry's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acqspecmgr/acqspecevent/acqspecevent.h"
#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/chan.h"
#include "base/sync/context.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccess/dataaccess.h"
#include "dbs/records/acqspec.h"
#include "dbs/records/counter.h"
#include "pcommon/rsrc_id.h"
#include "prm/prm.h"
#include "qphandler/qphandler.h"
#include "statsprovider/text_types.h"
#include "util/recoverable/recoverable.h"

namespace peldor::acqspecmgr {

// A spec added or updated without an expiration expires this many seconds later.
inline constexpr int64_t defaultExprDuration = 6000;

// What a listener gets when it joins: its channel and the specs active at that moment, each as a
// NEW event. Both are empty when the store could not be read; nothing was registered then.
struct EventListener {
  std::optional<base::Chan<acqspecevent::Event>> Events;
  std::vector<acqspecevent::Event> Snapshot;
};

// The counter editions of one provider, by counter id, as the query curator describes them.
using CounterSummaries =
    std::map<statsprovider::CID, std::vector<dbs::ExpandedCounterMetadataSummary>>;

class Interface {
 public:
  virtual ~Interface() = default;

  // Validates the new spec, stores it and announces it. On a store failure the error comes back
  // with the id the store answered: a duplicate of a stored spec gives that spec's id.
  virtual base::Result<dbs::DbID> Add(dbs::AcqSpec& spec) = 0;
  // A new listener of `capacity` events (0: an event fits only while the listener waits in
  // Recv). Called once by each listener at its start; the channel is never closed.
  virtual EventListener CreateEventChannel(std::size_t capacity) = 0;
  // Deletes every spec, internal ones included, and announces each deletion.
  virtual base::Error DeleteAllAcqSpecs() = 0;
  virtual base::Error DeleteByDbID(dbs::DbID id) = 0;
  // The active specs that name one of `fcrs` and ask for one of `counters`, in store order. A
  // counter of a spec fits when the first edition of its id that it accepts (any, without a MID)
  // has only resource types the spec covers: its types other than the first-class ones, its
  // virtual machines taken all together, and its first-class resources among `fcrs`.
  virtual base::Result<std::vector<dbs::AcqSpec>> GetByFcrResourcesAndCounters(
      const pcommon::RsrcIdSet& fcrs, const CounterSummaries& counters) = 0;
  // The active specs whose resource address (its entries not matched with "ALL") lists the same
  // resources as one of `resources`, in any order, and that ask for one of `counters`, in store
  // order; a spec comes once for every such address.
  virtual base::Result<std::vector<dbs::AcqSpec>> GetByResourcesAndCounters(
      const std::vector<std::vector<pcommon::RsrcId>>& resources,
      const std::vector<dbs::ExpandedCounterMetadataSummary>& counters) = 0;
  // The counters the spec asks for: its one counter, or those of its counter set (none when the
  // set is not stored).
  virtual std::vector<dbs::AcqSpecCidMid> GetCidMids(const dbs::AcqSpec& spec) = 0;
  // The base of a new spec: every field empty but IntervalSecs 10 and the default expiration.
  virtual dbs::AcqSpec GetDefaultAcqSpec() = 0;
  // The store's answers, internal and expired specs included.
  virtual base::Result<std::vector<dbs::AcqSpec>> RetrieveAcqSpecPaginated(int limit,
                                                                           dbs::DbID offsetID) = 0;
  virtual base::Result<std::vector<dbs::AcqSpec>> RetrieveAll() = 0;
  virtual base::Result<dbs::AcqSpec> RetrieveByDbID(dbs::DbID id) = 0;
  // Validates the spec, replaces the stored spec of spec.Id with it and announces the change.
  // The stored UserID and CreatedAt are kept whatever the record carries; a change of the
  // internal marker is refused.
  virtual base::Error Update(dbs::AcqSpec& spec) = 0;
};

// One page of the internal specs changed within a window of epoch seconds [start, end).
struct InternalSpecPage {
  // Created within the window.
  std::vector<dbs::AcqSpec> created;
  // Created before the window and modified within it.
  std::vector<dbs::AcqSpec> updated;
  // The id the next page starts at, inclusive, as decimal text; none when this page is the last.
  std::optional<std::string> next;
};

// What the cache API reads of the internal specs: the changed ones page by page, and the ids of
// deleted ones. Those ids live in memory only, from DeleteByDbID of an internal spec until a pull
// takes them or a reset forgets them; DeleteAllAcqSpecs records none.
class SyncInterface {
 public:
  virtual ~SyncInterface() = default;

  // Forgets every deleted id not yet taken.
  virtual void ResetDeletedAcqSpecsIDs() = 0;
  // Puts back ids that RetrieveInternalDeletedAcqSpecsIDs handed out, for a caller that could not
  // pass them on, so that a later pull hands them out again. Ids still recorded stay recorded
  // once. An id put back after a reset comes out again although the reset forgot it: the caller
  // then hears twice that a spec is gone, never not at all.
  virtual void RestoreInternalDeletedAcqSpecsIDs(const std::vector<dbs::DbID>& ids) = 0;
  // The internal specs with an id of at least `offsetID` created or modified within [startEpoch,
  // endEpoch), in ascending id order, at most `limit` of them (a negative limit: all). A store
  // that cannot be read gives its error, after the warning "Error retrieving acqSpecs.", and an
  // empty page without next.
  virtual base::Result<InternalSpecPage> RetrieveInternalAcqSpecPaginated(int limit,
                                                                          dbs::DbID offsetID,
                                                                          int64_t startEpoch,
                                                                          int64_t endEpoch) = 0;
  // Takes up to `limit` deleted ids (a negative limit: all), in no particular order; each id is
  // handed out once.
  virtual std::vector<dbs::DbID> RetrieveInternalDeletedAcqSpecsIDs(int limit) = 0;
};

// What Start works with, in this order (start-up names the members). The five interfaces must
// be present.
struct Config {
  // Its end stops the manager's tasks.
  base::Context Ctx;
  util::recoverable::ActionOnPanic ActionOnPanic;
  std::shared_ptr<dataaccess::AcqSpecDataInterface> Coredb;
  std::shared_ptr<qphandler::QPHandler> QpHandler;
  std::shared_ptr<prm::ResourceRegistrar> RsrcRegistrar;
  std::shared_ptr<cntrsetmgr::Interface> CntrSetMgr;
  std::shared_ptr<communicationmgr::AcqSpecReqHandler> Commmgr;
  // "OrlakAgentPlatform" accepts every spec unchecked and makes none internal.
  std::string RuntimeEnv;
  // Every "now" of the manager, its validation included; must outlive the manager.
  base::Clock* Clock = &base::SystemClock();
  // After a store read of the expiry failed, the next expiry pass follows this long after, unless
  // an expiration falls due earlier.
  base::Duration exprRetryAfterStoreError = std::chrono::seconds(30);
};

// Two views of one manager; both null when Start ended early.
struct Handles {
  std::shared_ptr<Interface> manager;
  std::shared_ptr<SyncInterface> sync;
};

// Reads every stored spec and tells the endpoint handler of each active one again, registering
// their first-class resources in one go; sends no event. Then starts the advice loop, which
// applies the query-predicate handler's advice, and the expiry task, which expires specs as they
// fall due, both until Ctx ends. A missing interface or clock throws
// base::Panic "Error: Arguments cannot be nil, interface implementations cannot be nil", a store
// that cannot be read base::Panic with its error. When Ctx ends during the replay, Start returns
// no interfaces.
Handles Start(const Config& config);

}  // namespace peldor::acqspecmgr
