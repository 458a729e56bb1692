// The one interface through which the components reach the stores, in either mode of the
// data-access manager. Start-up hands out this object under the narrower views below; the same
// object implements all of them. Implementations are safe to use from several threads.
#pragma once

#include "base/errors/error.h"
#include "pcommon/health_status.h"

namespace peldor::dataaccess {

class DataAccessInterface {
 public:
  virtual ~DataAccessInterface() = default;

  // HEALTHY when the core store and then the state store answer healthy. May take as long as the
  // stores take; callers bound their wait.
  virtual pcommon::HealthStatus GetHealth() = 0;
  // Closes the core, state and time-series stores, each one that is open; one failure does not
  // stop the others.
  virtual base::Error CloseDBs() = 0;
};

// The views handed to the components. They grow with the stores' operations.
using CoreDataAccessInterface = DataAccessInterface;
using StateDataAccessInterface = DataAccessInterface;
using TsDataAccessInterface = DataAccessInterface;
using AcqSpecDataInterface = DataAccessInterface;
using CntrSetDataInterface = DataAccessInterface;
using ProviderXQsmryDataInterface = DataAccessInterface;

}  // namespace peldor::dataaccess
