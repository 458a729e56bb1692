/*
 * Each operation adds a whole batch to its atomic counter and then writes one debug record, so a
 * call for 7 samples raises the counter by 7 but logs once.
 */
#include "dbs/tsdb_telemetry.h"

#include <string>

#include "dbs/dbpq/dbpq_value.h"
#include "dbs/records/logger.h"
#include "plogger/field.h"

namespace peldor::dbs {

void telemetryOfTsdb::droppedDataPoints(std::string_view atFunc, std::string_view msg, int numDPs,
                                        const base::Error& err) {
  teleAdd(cntDPsDropped, numDPs);
  // The views are copied into strings for the fields. An empty error adds no "error" field to the
  // record.
  Logger().Debug("Tsdb dropped data point", plogger::String("AT-func()", std::string(atFunc)),
                 plogger::String("message", std::string(msg)), plogger::Int("numDPs", numDPs),
                 plogger::Err(err));
}

void telemetryOfTsdb::obsoleteDataPoints(std::string_view atFunc, base::Time timestamp,
                                         int numDPs) {
  teleAdd(cntDPsObsolete, numDPs);
  Logger().Debug("Obsolete stats-data", plogger::String("AT-func()", std::string(atFunc)),
                 plogger::String("timestamp", FormatTimestamp(timestamp)),
                 plogger::Int("numDPs", numDPs));
}

}  // namespace peldor::dbs
