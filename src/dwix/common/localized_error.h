// Localized service errors: the standard errors that the JSON-RPC API's services and its
// authentication report, each holding one message from the English message bundle.
//
// InitLocalizer runs once, on the start-up thread, before any request is served; afterwards
// NewLocalizedError only reads the localizer and may run from any number of request threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "dwixlib/util/localizer.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwix::common {

// Where the bundle is looked for when no directory is given, and its file name there.
inline constexpr std::string_view kDefaultResourceBundlesDir = "resources/messages";
inline constexpr std::string_view kEnglishBundleFile = "ResourceBundle_en.properties";

// The error type names NewLocalizedError takes.
inline constexpr std::string_view kErrorTypeError = "ERROR";
inline constexpr std::string_view kErrorTypeNotFound = "NOT_FOUND";
inline constexpr std::string_view kErrorTypeUnauthorized = "UNAUTHORIZED";
inline constexpr std::string_view kErrorTypeUnauthenticated = "UNAUTHENTICATED";
inline constexpr std::string_view kErrorTypeInvalidArgument = "INVALID_ARGUMENT";
inline constexpr std::string_view kErrorTypeUnableToAllocateResource =
    "UNABLE_TO_ALLOCATE_RESOURCE";

// A message's named arguments.
using MessageArgs = dwixlib::util::LocalizationParams;

// Loads the English bundle of `bundleDir` (kDefaultResourceBundlesDir when empty) into the
// process's localizer; calls after the first do nothing. A bundle that cannot be read is logged
// by the message factory and otherwise ignored: its messages then read as unknown ids.
void InitLocalizer(std::string_view bundleDir);

// The standard error of `errorType` (one of the names above, exact) holding the message `msgId`:
// with `args` present (even empty) its texts have the arguments filled in and carry them as
// parameters; with `args` absent it is the plain message. The error's text is the standard
// error's id. The error is tagged and its English text logged on the trace span of `ctx`'s
// context; without a span, or without `ctx`, a warning says so. A type name not listed above
// gives the standard error "error". Before InitLocalizer every message reads as an unknown id.
base::Error NewLocalizedError(const dwixruntime::core::ExecutionContextPtr& ctx,
                              std::string_view errorType, std::string_view msgId,
                              const std::optional<MessageArgs>& args = std::nullopt);

}  // namespace peldor::dwix::common
