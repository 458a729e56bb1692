// The counter sets a fresh store is seeded with: the headline counters of a host, a virtual
// machine and a distributed switch. Fixed data: each set has no id (the store assigns one), no
// memo, and no counter names an edition.
#pragma once

#include "dbs/records/counter_set.h"

namespace peldor::cntrsetmgr {

const dbs::CounterSet& hostCounterSet();
const dbs::CounterSet& vmCounterSet();
const dbs::CounterSet& dvsCounterSet();

}  // namespace peldor::cntrsetmgr
