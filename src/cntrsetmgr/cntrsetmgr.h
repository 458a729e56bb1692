// The counter-set manager: named sets of counters that acquisition specs refer to by id. On a
// store without any set it seeds the default sets of hosts, virtual machines and distributed
// switches. Every call goes to the store, which does its own locking, so any thread may call at
// any time.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dataaccess/dataaccess.h"
#include "dbs/records/counter_set.h"

namespace peldor::cntrsetmgr {

class Interface {
 public:
  virtual ~Interface() = default;
  // Every stored set, in the store's order; empty (after an error record) when the store cannot
  // be read.
  virtual std::vector<dbs::CounterSet> RetrieveAll() = 0;
  // The stored set of that id; none (after an error record) when the store has no such set,
  // id 0 included, or cannot be read.
  virtual std::optional<dbs::CounterSet> RetrieveByID(dbs::DbID id) = 0;
};

// Reads the stored sets and, when there are none, inserts the host, virtual-machine and
// distributed-switch sets in that order. Without a data interface throws base::Panic "Error:
// Arguments cannot be nil, interface implementations cannot be nil"; a store that cannot be read
// or refuses an insert throws base::Panic with its error, since start-up cannot go on without
// the sets.
std::shared_ptr<Interface> New(std::shared_ptr<dataaccess::CntrSetDataInterface> data);

}  // namespace peldor::cntrsetmgr
