// A log field holding the endpoint's settings as JSON (under "EndpointSpec" unless `key` says
// otherwise) with its access token, its basic-authentication password and the user-information
// part of its uri left out, so no log record carries a secret.
#pragma once

#include <string>

#include "dbs/records/endpoint_spec.h"
#include "plogger/field.h"

namespace peldor::communicationmgr {

plogger::Field endpointSpecField(const dbs::EndpointSpec& spec, std::string key = "EndpointSpec");

}  // namespace peldor::communicationmgr
