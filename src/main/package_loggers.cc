#include "main/package_loggers.h"

#include "acqspecmgr/logger.h"
#include "acqspecscreator/logger.h"
#include "auth/rest/logger.h"
#include "cntrsetmgr/logger.h"
#include "collectionmgr/logger.h"
#include "communicationmgr/logger.h"
#include "dataaccessmgr/logger.h"
#include "dbs/logger.h"
#include "dbs_procs/logger.h"
#include "dbsmgr/logger.h"
#include "handlers/logger.h"
#include "healthmonitor/logger.h"
#include "introspect/logger.h"
#include "jsonrpc/logger.h"
#include "oapdatadispatcher/logger.h"
#include "oaprestserver/restapi/logger.h"
#include "pcommon/logger.h"
#include "plogger/formatted_logger.h"
#include "pnet/logger.h"
#include "ppm/logger.h"
#include "prm/logger.h"
#include "propool/logger.h"
#include "qcontroller/logger.h"
#include "qcurator/logger.h"
#include "qphandler/logger.h"
#include "rest/restapi/logger.h"
#include "sampling_manager/logger.h"
#include "slthelper/logger.h"
#include "ssolib/logger.h"
#include "stats_controller/logger.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/logger.h"
#include "streammgr/logger.h"
#include "synthesis/logger.h"
#include "tracing/logger.h"
#include "util/logger.h"
#include "util/recoverable/recoverable.h"
#include "wsdatacollector/logger.h"

namespace peldor {

void setupPackageLoggers(const plogger::Plogger& mainLogger, const plogger::Plogger& teleLogger) {
  auto formatted = [&] { return plogger::FormattedLogger(mainLogger); };
  for (plogger::PackageLoggers* loggers : {
           &oapdatadispatcher::Loggers(),
           &oaprestserver::restapi::Loggers(),
           &acqspecmgr::Loggers(),
           &acqspecscreator::Loggers(),
           &auth::rest::Loggers(),
           &dataaccessmgr::Loggers(),
           &dbsprocs::Loggers(),
           &cntrsetmgr::Loggers(),
           &collectionmgr::Loggers(),
           &communicationmgr::Loggers(),
           &handlers::Loggers(),
           &healthmonitor::Loggers(),
           &jsonrpc::Loggers(),
           &propool::Loggers(),
           &qcontroller::Loggers(),
           &qcurator::Loggers(),
           &qphandler::Loggers(),
           &sampling_manager::Loggers(),
           &stats_controller::Loggers(),
           &statsprovider::factory::Loggers(),
           &ssolib::Loggers(),
           &streammgr::Loggers(),
           &synthesis::Loggers(),
           &slthelper::Loggers(),
           &ppm::Loggers(),
           &prm::Loggers(),
           &wsdatacollector::Loggers(),
           &rest::restapi::Loggers(),
       }) {
    loggers->Set(mainLogger, formatted());
  }
  dbs::SetLogger(mainLogger, formatted());
  dbsmgr::SetLogger(mainLogger, formatted());
  statsprovider::SetLogger(mainLogger, formatted());
  util::SetLogger(mainLogger, formatted());
  util::recoverable::SetLogger(mainLogger, formatted());
  pcommon::SetLogger(mainLogger, formatted());
  pnet::SetLogger(mainLogger, formatted());

  introspect::Loggers().Set(teleLogger, plogger::FormattedLogger(teleLogger));
  tracing::Loggers().Set(mainLogger, formatted());
}

}  // namespace peldor
