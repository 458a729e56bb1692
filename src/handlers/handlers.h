// The code behind the REST API's implemented operations: one handler record per operation, and
// the set of them that the API object takes its handlers from.
//
// InstantiateHandlers fills the set once, before the server serves; afterwards the records are
// only read, and every handler serves any number of requests at once. The handlers reach the
// stores through the data-access interfaces and the acquisition-spec manager, which do their own
// locking; no handler keeps state between requests or takes a lock of its own. A handler never
// fails by throwing: every failure is an answer with its status.
#pragma once

#include <memory>

#include "acqspecmgr/acqspecmgr.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "dataaccess/dataaccess.h"
#include "rest/restapi/operations/acq_specs/create_acq_spec.h"
#include "rest/restapi/operations/acq_specs/get_acq_specs.h"
#include "rest/restapi/operations/config_status/get_dbs_config.h"
#include "rest/restapi/operations/config_status/get_logger_level.h"
#include "rest/restapi/operations/config_status/set_logger_level.h"
#include "rest/restapi/operations/counters/get_counters.h"
#include "rest/restapi/operations/data/get_data_points.h"
#include "rest/restapi/operations/data/get_time_serieses.h"
#include "rest/restapi/operations/health/get_overall_health.h"
#include "rest/restapi/operations/providers/get_providers.h"
#include "rest/restapi/operations/rsrc_addrs/get_rsrc_addrs.h"
#include "rest/restapi/operations/rsrc_addrs/get_single_rsrc_addr.h"

namespace peldor::handlers {

namespace ops = rest::restapi::operations;

// One handler per implemented operation, each as the API object's field of that operation takes
// it.
struct HandlerInstances {
  ops::counters::GetCountersHandler GetCounters;
  ops::providers::GetProvidersHandler GetProviders;
  ops::health::GetOverallHealthHandler GetOverallHealth;
  ops::config_status::GetLoggerLevelHandler GetLoggerLevel;
  ops::config_status::SetLoggerLevelHandler SetLoggerLevel;
  ops::config_status::GetDbsConfigHandler GetDbsConfig;
  ops::data::GetDataPointsHandler GetDataDPs;
  ops::data::GetTimeSeriesesHandler GetDataTSs;
  ops::acq_specs::CreateAcqSpecHandler CreateAcqSpec;
  ops::acq_specs::GetAcqSpecsHandler GetAcqSpecs;
  ops::rsrc_addrs::GetRsrcAddrsHandler GetRsrcAddrs;
  ops::rsrc_addrs::GetSingleRsrcAddrHandler GetSingleRsrcAddr;
};

// The process's one set; empty until InstantiateHandlers fills it.
HandlerInstances& TheHandlers();

// Builds the handlers over the three stores and the acquisition-spec manager, with the ghost
// counters "handlers.getRsrcAddrs.ghosts" and "handlers.getSingleRsrcAddrs.ghosts" (found or
// created), and stores them in TheHandlers. Start-up passes the counter-set manager too; no
// handler uses it. Cannot fail.
void InstantiateHandlers(std::shared_ptr<dataaccess::CoreDataAccessInterface> coredb,
                         std::shared_ptr<dataaccess::StateDataAccessInterface> sttdb,
                         std::shared_ptr<dataaccess::TsDataAccessInterface> tsdb,
                         std::shared_ptr<acqspecmgr::Interface> acqSpecMgr,
                         std::shared_ptr<cntrsetmgr::Interface> cntrSetMgr);

}  // namespace peldor::handlers
