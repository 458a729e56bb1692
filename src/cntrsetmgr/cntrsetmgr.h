// The counter-set manager: named sets of counters that acquisition specs refer to by id. Every
// call goes to the store, which does its own locking, so any thread may call at any time.
#pragma once

#include <memory>
#include <optional>

#include "dataaccess/dataaccess.h"
#include "dbs/records/counter_set.h"

namespace peldor::cntrsetmgr {

class Interface {
 public:
  virtual ~Interface() = default;
  // The stored set of that id; none (after an error record) when the store has no such set,
  // id 0 included, or cannot be read.
  virtual std::optional<dbs::CounterSet> RetrieveByID(dbs::DbID id) = 0;
};

// Throws base::Panic "Error: Arguments cannot be nil, ..." without a data interface.
std::shared_ptr<Interface> New(std::shared_ptr<dataaccess::CntrSetDataInterface> data);

}  // namespace peldor::cntrsetmgr
