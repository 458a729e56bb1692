// The stats controller: where the results of provider query executions leave the pull pipeline.
// The sampling manager posts each result with the provider that produced it; the controller queues
// it on a bounded channel and one router thread hands it on. In the agent environment every result
// becomes an agent-platform payload for the dispatcher and nothing is stored or pushed; in any
// other environment every result is written to the time-series store by a direct call and, while
// the communication manager is active, converted to common-data-format records and posted for
// push (the conversion runs on a worker of the controller's, beside the store write).
//
// When the context given to Start ends, the router closes the channel, routes what is still
// queued, flushes the store's buffers and closes the join record's Shutdown signal; posts from
// then on answer false. Start-up waits for that signal before it closes the databases, so the
// last flush comes first.
//
// Threads: PostData is safe from any number of threads at once. The controller owns its router
// and worker threads; dropping the last reference to it ends its routing as the end of the
// context would, then joins them.
#pragma once

#include <memory>
#include <string>

#include "base/sync/context.h"
#include "base/sync/done.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccess/dataaccess.h"
#include "oapdatadispatcher/oapdatadispatcher.h"
#include "pcommon/rsrc_id.h"
#include "ppm/ppm.h"
#include "statsprovider/execute_result.h"
#include "util/recoverable/recoverable.h"

namespace peldor::stats_controller {

class Interface {
 public:
  virtual ~Interface() = default;

  // Queues the result of `provider` without waiting. True when queued, and for a missing result
  // (which is only counted and logged); false when the channel is full (the result is dropped)
  // or the controller has shut down. The controller owns the result from here on and may change
  // it in place.
  virtual bool PostData(pcommon::RsrcId provider,
                        std::unique_ptr<statsprovider::ExecuteResult> execRes) = 0;
};

struct Config {
  util::recoverable::ActionOnPanic ActionOnPanic{};
  // The capacity of the result channel; zero selects 1000.
  int CapSpDataChanMain = 0;
  // The time-series sink: IngestSpData and FlushBuffers.
  std::shared_ptr<dataaccess::TsDataAccessInterface> Tsdb{};
  std::shared_ptr<ppm::CounterMetadata> ChandleView{};
  std::shared_ptr<communicationmgr::CommunicationManager> CommMgr{};
  std::string RuntimeEnv{};
  // Needed in the agent environment only.
  std::shared_ptr<oapdatadispatcher::Interface> OapDataDispatcher{};
};

struct Join {
  // Closed once the router has routed the last queued result and flushed the store's buffers.
  base::DoneSignal Shutdown;
};

struct Handles {
  std::shared_ptr<Interface> controller;
  Join join;
};

// Throws base::Panic "Error: Bad parameters" on a missing time-series sink or communication
// manager, and in the agent environment on a missing dispatcher.
Handles Start(const base::Context& ctx, const Config& config);

}  // namespace peldor::stats_controller
