// The counter-set manager: named sets of counters that acquisition specs refer to. Until it
// lands this is an inert stand-in.
#pragma once

#include <memory>

#include "dataaccess/dataaccess.h"

namespace peldor::cntrsetmgr {

class Interface {
 public:
  virtual ~Interface() = default;
};

// Throws base::Panic "Error: Arguments cannot be nil, ..." without a data interface.
std::shared_ptr<Interface> New(std::shared_ptr<dataaccess::CntrSetDataInterface> data);

}  // namespace peldor::cntrsetmgr
