// The JSON-RPC API server. Start-up creates it, lets the command line fill its options, calls
// SetupDWIX, runs Serve on a task of its own and calls Shutdown among its last shutdown steps.
// Until its HTTP side lands the server opens no listener: Serve
// only waits for the shutdown signal (the first SIGINT or SIGTERM, or Shutdown) and returns.
#pragma once

#include <memory>
#include <mutex>

#include "acqspecmgr/acqspecmgr.h"
#include "base/errors/error.h"
#include "base/proc/server_shutdown.h"
#include "base/sync/context.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccess/dataaccess.h"
#include "jsonrpc/server_options.h"
#include "sltservices/sltsa.h"
#include "streammgr/streammgr.h"

namespace peldor::jsonrpc {

struct HandlerConfiguration {
  std::shared_ptr<const sltservices::SltSa> Sltsa;
  std::shared_ptr<acqspecmgr::Interface> AcqSpecMgr;
  std::shared_ptr<acqspecmgr::SyncInterface> AcqSpecSync;
  std::shared_ptr<communicationmgr::ClientManager> ClientMgr;
  std::shared_ptr<cntrsetmgr::Interface> CntrSetMgr;
  std::shared_ptr<dataaccess::CoreDataAccessInterface> Coredb;
  std::shared_ptr<dataaccess::StateDataAccessInterface> Sttdb;
  std::shared_ptr<dataaccess::TsDataAccessInterface> Tsdb;
  // Absent outside the appliance environment.
  std::shared_ptr<streammgr::StreamManager> StreamManager;
};

class Server {
 public:
  ServerOptions Options;

  // Installs the request handler once; a second call gives "jsonRpcHandler is already set".
  base::Error SetupDWIX(const base::Context& ctx, const HandlerConfiguration& config);
  // Serves until shut down; "jsonRpc handler must be configured prior to starting jsonserver"
  // without SetupDWIX.
  base::Error Serve();
  // Raises the shutdown signal once; never fails, any task may call it any number of times.
  base::Error Shutdown();

 private:
  std::mutex mux_;
  bool handlerSet_ = false;
  base::proc::ServerShutdown shutdown_;
};

}  // namespace peldor::jsonrpc
