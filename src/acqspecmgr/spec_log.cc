#include "acqspecmgr/spec_log.h"

#include <utility>

#include "acqspecmgr/logger.h"
#include "base/json/encode.h"

namespace peldor::acqspecmgr {

plogger::Field specField(std::string key, const dbs::AcqSpec& spec) {
  auto [json, err] = base::json::Marshal(spec);
  // Cannot fail for this record; the field must hold one JSON value whatever happens.
  return plogger::Any(std::move(key), err ? "null" : std::move(json));
}

void debugSpec(plogger::Message message, std::string key, const dbs::AcqSpec& spec) {
  const plogger::Plogger logger = Loggers().Logger();
  if (!logger.Enabled(plogger::Level::Debug)) return;
  logger.Debug(std::move(message), specField(std::move(key), spec));
}

}  // namespace peldor::acqspecmgr
