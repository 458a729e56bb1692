// How the manager writes a spec into its log records: its JSON form under a key.
#pragma once

#include <string>

#include "dbs/records/acqspec.h"
#include "plogger/field.h"
#include "plogger/plogger.h"

namespace peldor::acqspecmgr {

plogger::Field specField(std::string key, const dbs::AcqSpec& spec);

// A debug record `message` with the spec under `key`; the spec is encoded only when debug
// records are written.
void debugSpec(plogger::Message message, std::string key, const dbs::AcqSpec& spec);

}  // namespace peldor::acqspecmgr
