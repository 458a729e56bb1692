// The log field "EndpointSpec": the endpoint spec as JSON with its access token and its
// basic-authentication password left out, so no log record carries either secret.
#pragma once

#include "dbs/records/endpoint_spec.h"
#include "plogger/field.h"

namespace peldor::communicationmgr {

plogger::Field endpointSpecField(const dbs::EndpointSpec& spec);

}  // namespace peldor::communicationmgr
