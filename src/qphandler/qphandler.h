// The query-predicate handler: expands a resource named through a query predicate into the
// resources it stands for. A spec of a host plus "all virtual machines" ({"VM", "", "moid"}
// with the predicate "ALL") has the host as its first-class resource, but what is collected are
// the host's virtual machines, which come and go. The handler keeps, for every host registered
// this way, the set of its virtual machines as last read from the inventory, and turns the
// differences into advice: machines to register with the resource manager and machines to
// unregister. The acquisition-spec manager registers and unregisters the hosts and drives the
// advice cycles; the handler has no task of its own and never calls the manager.
//
// It is built from type handlers, one per supported pair of predicate and resource type; this
// build has one, AllVmsQP.
//
// Threads: every operation may be called from any thread at once. An advice cycle reads the
// inventory without holding a lock, so registrations go on meanwhile; a host registered during
// that read is first advised on in the next cycle. Callers holding a lock of their own take it
// before the handler's, never the reverse.
#pragma once

#include <chrono>
#include <compare>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock/clock.h"
#include "base/sync/context.h"
#include "dbs/records/acqspec.h"
#include "pcommon/query_predicate.h"
#include "pcommon/rsrc_id.h"
#include "pcommon/rsrc_type.h"
#include "slthelper/slthelper.h"

namespace peldor::qphandler {

// The key of a type handler: a predicate and the resource type it selects.
struct QPHandlerID {
  pcommon::QueryPredicate qp;
  pcommon::RsrcType rType;

  friend bool operator==(const QPHandlerID&, const QPHandlerID&) = default;
  friend auto operator<=>(const QPHandlerID&, const QPHandlerID&) = default;
};

// All virtual machines of a host.
inline const QPHandlerID AllVmsQP{"ALL", "VM"};

// The provider resources (the hosts) to register or unregister, by type handler.
using QpToRegInfo = std::map<QPHandlerID, std::vector<pcommon::RsrcId>>;

enum Advice : int {
  Register = 0,
  Unregister = 1,
};

// Resources to register and to unregister with the resource manager. Every map the handler
// returns holds both keys; no resource is in both sets.
using AdviceToRsrcsMap = std::map<Advice, pcommon::RsrcIdSet>;

// How long one advice cycle waits for the inventory's answer.
inline constexpr base::Duration hostVmsInventoryFetchTimeout = std::chrono::seconds(60);

class QPHandler {
 public:
  virtual ~QPHandler() = default;

  // The given resources that no type handler holds, in the given order: only these may be
  // unregistered, since the others are still wanted through a registered host.
  virtual std::vector<pcommon::RsrcId> FilterUnregFCRs(
      const std::vector<pcommon::RsrcId>& rsrcs) = 0;
  // One advice cycle: reads the virtual machines of the registered hosts (on a context derived
  // from `ctx` that ends after the fetch time-out) and compares them with the last read. An
  // inventory failure leaves every set as it was and gives no advice for those hosts.
  virtual AdviceToRsrcsMap GetAdvice(const base::Context& ctx) = 0;
  // The type handler that accepts the first-class resources of a spec; none when no type
  // handler does.
  virtual std::optional<QPHandlerID> GetQPHandlerID(const dbs::ResourceSpec& fcrSpec) = 0;
  // Hands each id's hosts to its type handler; a host already registered keeps its machines.
  // An id without a type handler is logged and counted.
  virtual void RegisterQP(const QpToRegInfo& info) = 0;
  // Takes the hosts away from their type handlers; the advice names the machines they held,
  // to unregister.
  virtual AdviceToRsrcsMap UnregisterQP(const QpToRegInfo& info) = 0;
};

// The handler with its one type handler over `inventory`. Each advice cycle gives the inventory
// `fetchTimeout`, measured on `clock` (which must outlive the handler).
std::shared_ptr<QPHandler> New(std::shared_ptr<slthelper::SLTInventoryHelper> inventory,
                               base::Duration fetchTimeout = hostVmsInventoryFetchTimeout,
                               base::Clock& clock = base::SystemClock());

}  // namespace peldor::qphandler
