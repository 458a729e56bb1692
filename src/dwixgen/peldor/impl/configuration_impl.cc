/*
 * Connects the process logger's level with the level names of the API, in both directions. Get
 * reads the level from plogger and turns it into a name; Update turns a sent name into a level and
 * sets it. No state is kept here, as the logger itself holds the level. When the logger fails, the
 * cause goes to the log and the caller gets a localized message.
 */
#include "dwixgen/peldor/impl/configuration_impl.h"

#include <string>

#include "dwix/common/localized_error.h"
#include "dwix/util/log_levels.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/field.h"
#include "plogger/loggers.h"

namespace peldor::dwixgen::peldor::impl {

using dwix::common::NewLocalizedError;

base::Result<ConfigurationInfo> ConfigurationImpl::Get(
    const dwixruntime::core::ExecutionContextPtr& ctx) {
  auto [level, err] = plogger::GetLoggerLevel();
  if (err) {
    Loggers().Logger().Error("could not get logger level", plogger::Err(err));
    return {{},
            NewLocalizedError(ctx, dwix::common::kErrorTypeError, kConfigurationGetFailed,
                              std::nullopt)};
  }
  ConfigurationInfo info;
  // Different logger levels can share one API name: a level set as TRIVIA reads back as VERBOSE.
  info.LogLevel = ConfigurationLogLevelEnum(std::string(dwix::util::DwixLogLevelOf(level)));
  return {std::move(info), {}};
}

base::Error ConfigurationImpl::Update(const ConfigurationUpdateSpec& updateSpec,
                                      const dwixruntime::core::ExecutionContextPtr& ctx) {
  if (!updateSpec.LogLevel) return {};
  const std::string& sent = updateSpec.LogLevel->value;
  const auto logger = dwix::util::LoggerLevelOf(sent);
  // An unknown name is refused before the logger is touched, so the level in force stays.
  if (!logger) {
    return NewLocalizedError(ctx, dwix::common::kErrorTypeInvalidArgument, kLogLevelInvalid,
                             dwix::common::MessageArgs{{"level", sent}});
  }
  if (base::Error err = plogger::SetLoggerLevel(logger->level)) {
    Loggers().Logger().Error("could not set logger level", plogger::Err(err));
    // The argument is the logger's own name of the level, not the text sent: WARNING appears in
    // the message as warn.
    return NewLocalizedError(ctx, dwix::common::kErrorTypeError, kConfigurationUpdateFailed,
                             dwix::common::MessageArgs{{"level", std::string(logger->name)}});
  }
  return {};
}

}  // namespace peldor::dwixgen::peldor::impl
