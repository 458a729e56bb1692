/*
 * Turns a spec into a JSON log field; debugSpec checks the logger's level before it calls
 * specField, so a disabled level costs no encoding.
 */
#include "acqspecmgr/spec_log.h"

#include "acqspecmgr/logger.h"

namespace peldor::acqspecmgr {

plogger::Field specField(std::string key, const dbs::AcqSpec& spec) {
  return jsonField(std::move(key), spec);
}

void debugSpec(plogger::Message message, std::string key, const dbs::AcqSpec& spec) {
  const plogger::Plogger logger = Loggers().Logger();
  if (!logger.Enabled(plogger::Level::Debug)) return;
  logger.Debug(std::move(message), specField(std::move(key), spec));
}

}  // namespace peldor::acqspecmgr
