// The two shapes every collector kind of the manager takes: a type collector, one per provider
// resource type, which the listener hands the acquisition-spec events routed to its type; and the
// running collectors a type collector starts and stops.
//
// Threads: the listener is the only caller of a type collector's operations; each type collector
// still guards its state, since the collectors' own tasks run beside the listener. A running
// collector's operations are called by its type collector only, under that lock.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "acqspecmgr/acqspecevent/acqspecevent.h"
#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "dbs/records/column_types.h"
#include "pcommon/rsrc_type.h"

namespace peldor::collectionmgr {

using acqspecmgr::acqspecevent::Event;

class collectorTypeInterface {
 public:
  virtual ~collectorTypeInterface() = default;
  // Stops every collector of the type.
  virtual void cancelAllCollectors() = 0;
  // Reacts to one event whose spec's first-class resource is of the type.
  virtual void handleAcqSpecManagerEvent(const Event& event) = 0;
};

// One running collector. It owns the task that collects; destroying it stops that task and
// waits for its end.
class collectorInterface {
 public:
  virtual ~collectorInterface() = default;
  // The ids of the specs that want the collector.
  virtual std::set<dbs::DbID> getAcqSpecIds() const = 0;
  // Asks the collector's task to end; it does not wait.
  virtual void stopDataCollection() = 0;
  // NEW and MODIFIED add the spec's id, DELETED and EXPIRED remove it; EDeletedFCR changes
  // nothing.
  virtual void updateAcqSpecIds(const Event& event) = 0;
  // True once the collector's task has ended, so that dropping the collector does not wait.
  virtual bool taskEnded() const = 0;
};

// The routing table: the type collector of each routed resource type.
using routingTable = std::unordered_map<std::string, std::shared_ptr<collectorTypeInterface>>;

// The id set behind updateAcqSpecIds, shared by the collector kinds.
void updateAcqSpecIdSet(std::set<dbs::DbID>& ids, const Event& event);

// The wait between failed attempts of a collector when the configuration gives none.
inline constexpr base::Duration sleepBeforeRetry = std::chrono::seconds(30);

// Waits `d` on `clock`, or less when `ctx` ends first; true when `ctx` still runs afterwards.
bool sleepUnlessEnded(base::Duration d, base::Clock& clock, const base::Context& ctx);

// The JSON of an event's spec ("null" when there is none), and of the whole event, for log
// fields.
std::string acqSpecJson(const Event& event);
std::string eventJson(const Event& event);

}  // namespace peldor::collectionmgr
