/*
 * Holds the three default counter sets as plain lists of counter names. Each accessor builds its
 * set through setOf on the first call and returns a reference to that same object ever after. The
 * order of the names is kept in the set, and the store suite checks the size, first and last name
 * of each.
 */
#include "cntrsetmgr/default_sets.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace peldor::cntrsetmgr {
namespace {

// Turns each name into an entry without an edition: "cpu.capacity.usage.VM" becomes a CID of that
// text with 0 and false behind it. The text is copied, so the set does not depend on the views
// passed in.
dbs::CounterSet setOf(std::initializer_list<std::string_view> cids) {
  std::vector<dbs::AcqSpecCidMid> counters;
  counters.reserve(cids.size());
  for (std::string_view cid : cids) counters.push_back({std::string(cid), 0, false});
  return {.Id = 0, .Counters = std::move(counters), .Memo = ""};
}

}  // namespace

const dbs::CounterSet& hostCounterSet() {
  // A local static is initialised once even when threads race here. The object is never deleted,
  // so the reference stays valid during static destruction at exit.
  static const dbs::CounterSet* const set = new dbs::CounterSet(setOf({
      "disk.throughput.usage.HOST",      "disk.throughput.contention.HOST",
      "net.throughput.provisioned.HOST", "net.throughput.usable.HOST",
      "net.throughput.usage.HOST",       "net.throughput.contention.HOST",
      "cpu.capacity.provisioned.HOST",   "cpu.capacity.usage.HOST",
      "cpu.capacity.demand.HOST",        "cpu.capacity.contention.HOST",
      "cpu.corecount.provisioned.HOST",  "cpu.corecount.usage.HOST",
      "cpu.corecount.contention.HOST",   "mem.reservedCapacityPct.HOST",
      "mem.capacity.provisioned.HOST",   "mem.capacity.usable.HOST",
      "mem.capacity.usage.HOST",         "mem.capacity.contention.HOST",
      "mem.consumed.vms.HOST",           "mem.consumed.userworlds.HOST",
      "power.capacity.usable.HOST",      "power.capacity.usage.HOST",
      "power.capacity.usagePct.HOST",
  }));
  return *set;
}

// A changed list reaches only stores that are still empty at start-up, since seeding leaves a
// store with any set alone.
const dbs::CounterSet& vmCounterSet() {
  static const dbs::CounterSet* const set = new dbs::CounterSet(setOf({
      "disk.throughput.usage.VM",
      "disk.throughput.contention.VM",
      "net.throughput.usage.VM",
      "net.throughput.contention.VM",
      "cpu.capacity.entitlement.VM",
      "cpu.capacity.usage.VM",
      "cpu.capacity.demand.VM",
      "cpu.capacity.contention.VM",
      "cpu.corecount.provisioned.VM",
      "cpu.corecount.contention.VM",
      "mem.capacity.provisioned.VM",
      "mem.capacity.entitlement.VM",
      "mem.capacity.usage.VM",
      "mem.capacity.contention.VM",
      "power.capacity.usage.VM",
  }));
  return *set;
}

const dbs::CounterSet& dvsCounterSet() {
  static const dbs::CounterSet* const set = new dbs::CounterSet(setOf({
      "net.throughput.pktsTx.DVS",
      "net.throughput.pktsTxMulticast.DVS",
      "net.throughput.pktsTxBroadcast.DVS",
      "net.throughput.pktsRx.DVS",
      "net.throughput.pktsRxMulticast.DVS",
      "net.throughput.pktsRxBroadcast.DVS",
      "net.throughput.droppedTx.DVS",
      "net.throughput.droppedRx.DVS",
  }));
  return *set;
}

}  // namespace peldor::cntrsetmgr
