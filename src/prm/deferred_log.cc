/*
 * Buffers single-field log records, checking the level when they are added; write does not clear
 * the buffer, so a second call logs them again.
 */
#include "prm/deferred_log.h"

#include <span>
#include <utility>

#include "prm/logger.h"

namespace peldor::prm {

void deferredLog::add(plogger::Level level, plogger::Message message, plogger::Field field) {
  if (!Loggers().Logger().Enabled(level)) return;
  notes_.push_back({level, message, std::move(field)});
}

void deferredLog::write() const {
  const plogger::Plogger logger = Loggers().Logger();
  for (const note& n : notes_) logger.Log(n.level, n.message, std::span(&n.field, 1));
}

}  // namespace peldor::prm
