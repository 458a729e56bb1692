/*
 * Turns records into log fields holding their JSON text, through one shared helper.
 */
#include "dataaccessmgr/mixedmode/log_fields.h"

#include <utility>
#include <vector>

#include "base/json/encode.h"

namespace peldor::dataaccessmgr::mixedmode {
namespace {

// A record that cannot be encoded yields the encoding error under the same key, so the log entry
// is still written.
template <class T>
plogger::Field jsonField(std::string key, const T& v) {
  auto [text, err] = base::json::Marshal(v);
  if (err) return plogger::NamedErr(std::move(key), err);
  return plogger::Any(std::move(key), std::move(text));
}

}  // namespace

plogger::Field acqSpecField(std::string key, const dbs::AcqSpec& acqSpec) {
  return jsonField(std::move(key), acqSpec);
}

plogger::Field counterSetField(std::string key, const dbs::CounterSet& cntrset) {
  return jsonField(std::move(key), cntrset);
}

// Works on a redacted copy, so the caller's record keeps its authentication data.
plogger::Field endpointSpecField(std::string key, const dbs::EndpointSpec& endpointSpec) {
  dbs::EndpointSpec withoutAuth = dbs::RedactedForLog(endpointSpec);
  withoutAuth.Config.AuthData.reset();
  return jsonField(std::move(key), withoutAuth);
}

plogger::Field idsField(std::string key, std::span<const dbs::DbID> ids) {
  return jsonField(std::move(key), std::vector<dbs::DbID>(ids.begin(), ids.end()));
}

}  // namespace peldor::dataaccessmgr::mixedmode
