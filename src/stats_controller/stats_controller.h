// The stats controller: routes query results to the time-series store and the push endpoints
// (or, in the agent environment, to the agent-platform dispatcher). Until the component lands this
// is an inert stand-in: it logs that it started, keeps no state and ends with its context. Its join
// record closes when its task has ended, after the final flush of the time-series buffers, so
// start-up can keep that flush ahead of closing the databases.
#pragma once

#include <memory>
#include <string>

#include "base/sync/context.h"
#include "base/sync/done.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccess/dataaccess.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "ppm/ppm.h"
#include "util/recoverable/recoverable.h"

namespace peldor::stats_controller {

class Interface {
 public:
  virtual ~Interface() = default;
};

struct Config {
  util::recoverable::ActionOnPanic ActionOnPanic{};
  // Zero selects 1000.
  int CapSpDataChanMain = 0;
  std::shared_ptr<dataaccess::TsDataAccessInterface> Tsdb{};
  std::shared_ptr<ppm::CounterMetadata> ChandleView{};
  std::shared_ptr<communicationmgr::CommunicationManager> CommMgr{};
  std::string RuntimeEnv{};
  std::shared_ptr<oapdatadispatcher::Interface> OapDataDispatcher{};
};

struct Join {
  base::DoneSignal Shutdown;
};

struct Handles {
  std::shared_ptr<Interface> controller;
  Join join;
};

// Throws base::Panic "Error: Bad parameters" on an absent member (the dispatcher is needed in
// the agent environment only).
Handles Start(const base::Context& ctx, const Config& config);

}  // namespace peldor::stats_controller
