// The query-predicate handler: expands predicates such as "all virtual machines of a host" into
// resources. Until it lands this is an inert stand-in.
#pragma once

#include <memory>

#include "slthelper/slthelper.h"

namespace peldor::qphandler {

class QPHandler {
 public:
  virtual ~QPHandler() = default;
};

std::shared_ptr<QPHandler> New(std::shared_ptr<slthelper::SLTInventoryHelper> inventory);

}  // namespace peldor::qphandler
