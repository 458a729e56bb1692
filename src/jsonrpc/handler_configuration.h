// What start-up hands the JSON-RPC server's set-up: the components the API's services work with.
#pragma once

#include <memory>

#include "acqspecmgr/acqspecmgr.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "communicationmgr/communicationmgr.h"
#include "dataaccess/dataaccess.h"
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

}  // namespace peldor::jsonrpc
