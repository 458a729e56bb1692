// The records of the core tables as log fields, in their JSON form. An endpoint is logged
// without its authentication data and without the user-information part of its uri, which never
// reach a log.
#pragma once

#include <span>
#include <string>

#include "dbs/records/acqspec.h"
#include "dbs/records/column_types.h"
#include "dbs/records/counter_set.h"
#include "dbs/records/endpoint_spec.h"
#include "plogger/field.h"

namespace peldor::dataaccessmgr::mixedmode {

plogger::Field acqSpecField(std::string key, const dbs::AcqSpec& acqSpec);
plogger::Field counterSetField(std::string key, const dbs::CounterSet& cntrset);
plogger::Field endpointSpecField(std::string key, const dbs::EndpointSpec& endpointSpec);
plogger::Field idsField(std::string key, std::span<const dbs::DbID> ids);

}  // namespace peldor::dataaccessmgr::mixedmode
