/*
 * Recognises a conflict by viewing the error as the standard "error" record and scanning its
 * messages for one fixed message id.
 */
#include "acqspecscreator/sltsa/already_exists.h"

#include <string_view>

#include "acqspecscreator/sltsa/logger.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "plogger/field.h"

namespace peldor::acqspecscreator::sltsa {
namespace {

namespace errors = dwixlib::dwix::std_::errors;

constexpr std::string_view conflictMessageId = "com.tuvora.peldor.acq_specs_create_failed_conflict";

}  // namespace

alreadyExists isAcqSpecAlreadyExistsError(const base::Error& err) {
  const auto* stdErr = errors::AsStdError<errors::Error>(err);
  // An error of another kind and a record without messages both end here, before the optional is
  // dereferenced.
  if (stdErr == nullptr || !stdErr->Messages) return {};
  for (const auto& message : *stdErr->Messages) {
    if (message.Id != conflictMessageId) continue;
    if (message.Params) {
      auto id = message.Params->find("id");
      // An "id" parameter without a string value S counts as missing too.
      if (id != message.Params->end() && id->second.S) return {true, *id->second.S};
    }
    Loggers().Logger().Error("Received empty ID in the ErrorAcqSpecCreateFailedConflict error",
                             plogger::Err(err));
    return {true, {}};
  }
  return {};
}

}  // namespace peldor::acqspecscreator::sltsa
