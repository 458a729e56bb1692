/*
 * Builds standard errors around one localized message and notes them on the call's trace span.
 * InitLocalizer publishes a process-wide localizer once; NewLocalizedError takes the current one,
 * makes the message, wraps it in the record for the error type and records the result before
 * returning it. The localizer is the state shared between threads: it is filled before it is
 * published and is const afterwards, so readers need no lock.
 */
#include "dwix/common/localized_error.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/trace/span.h"
#include "dwix/common/logger.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/l10n/message_factory.h"
#include "dwixruntime/protocol/server/opentracing/tracer_hook.h"

namespace peldor::dwix::common {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using dwixlib::dwix::std_::LocalizableMessage;
using dwixlib::util::Localizer;

// Allocated once and never freed, so threads still running while the process exits can go on
// loading it. It holds null until InitLocalizer stores a localizer.
std::atomic<std::shared_ptr<const Localizer>>& ProcessLocalizer() {
  static auto* const localizer = new std::atomic<std::shared_ptr<const Localizer>>();
  return *localizer;
}

// The returned shared pointer keeps the localizer alive for the caller's whole use of it.
std::shared_ptr<const Localizer> CurrentLocalizer() {
  if (auto localizer = ProcessLocalizer().load()) return localizer;
  // Not set up yet: an empty catalogue, whose messages read as unknown ids.
  static const auto* const empty = new std::shared_ptr<const Localizer>(std::make_shared<Localizer>(
      dwixruntime::l10n::NewMessageFactoryWithSettings(std::nullopt, std::nullopt)));
  return *empty;
}

// Works for any error record that has a Messages list and that ToError accepts; the list gets
// exactly one entry.
template <class Record>
base::Error WithMessage(LocalizableMessage message) {
  Record record;
  record.Messages = std::vector<LocalizableMessage>{std::move(message)};
  return errors::ToError(std::move(record));
}

// Names are compared exactly, including case, so "not_found" would fall through to the general
// error at the end, as kErrorTypeError itself does.
base::Error StandardError(std::string_view errorType, LocalizableMessage message) {
  if (errorType == kErrorTypeNotFound) return WithMessage<errors::NotFound>(std::move(message));
  if (errorType == kErrorTypeUnauthorized) {
    return WithMessage<errors::Unauthorized>(std::move(message));
  }
  if (errorType == kErrorTypeUnauthenticated) {
    return WithMessage<errors::Unauthenticated>(std::move(message));
  }
  if (errorType == kErrorTypeInvalidArgument) {
    return WithMessage<errors::InvalidArgument>(std::move(message));
  }
  if (errorType == kErrorTypeUnableToAllocateResource) {
    return WithMessage<errors::UnableToAllocateResource>(std::move(message));
  }
  return WithMessage<errors::Error>(std::move(message));
}

// Tracing is a side effect only: a missing context or span leads to a warning and an early return,
// and the caller's error is unaffected.
void RecordOnSpan(const dwixruntime::core::ExecutionContextPtr& ctx, const base::Error& err,
                  const std::string& englishText) {
  if (ctx == nullptr) {
    Loggers().Logger().Warn("Received nil core execution context");
    return;
  }
  auto span = dwixruntime::protocol::server::opentracing::SpanFromContext(ctx->Context());
  if (span == nullptr) {
    Loggers().Logger().Warn("Span is not provided in Execution Context");
    return;
  }
  span->SetTag("error", true);
  // The tag gets the standard error's id, which is the same for all messages of that type; the
  // specific message goes into the log field.
  span->SetTag("error.type", err.Text());
  span->LogFields({{"error.what", englishText}});
}

}  // namespace

void InitLocalizer(std::string_view bundleDir) {
  // Makes the check and the store one step, so that of two simultaneous calls the second waits and
  // then finds the localizer set.
  static std::mutex initMutex;
  std::lock_guard lock(initMutex);
  if (ProcessLocalizer().load() != nullptr) return;
  dwixruntime::l10n::MessageFactory factory =
      dwixruntime::l10n::NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  // The default is relative, so the working directory at this moment decides which bundle is
  // found.
  const std::filesystem::path dir(bundleDir.empty() ? kDefaultResourceBundlesDir : bundleDir);
  // A failure has been logged by the factory; the messages it could not read fall back.
  (void)factory.AddBundles({{"en", (dir / kEnglishBundleFile).string()}});
  // Stored last, so no reader sees a half-loaded catalogue. This happens even when the bundle
  // could not be read, which means a later call does not try again.
  ProcessLocalizer().store(std::make_shared<const Localizer>(std::move(factory)));
}

base::Error NewLocalizedError(const dwixruntime::core::ExecutionContextPtr& ctx,
                              std::string_view errorType, std::string_view msgId,
                              const std::optional<MessageArgs>& args) {
  const std::shared_ptr<const Localizer> localizer = CurrentLocalizer();
  // Presence decides, not size: an empty argument map still takes the first branch and yields a
  // message with parameters.
  LocalizableMessage message = args ? localizer->GetLocalizableMessage(ctx, msgId, *args)
                                    : localizer->GetPlainLocalizableMessage(ctx, msgId);
  // Copied now because the message is moved into the error on the next line.
  const std::string englishText = message.DefaultMessage;
  base::Error err = StandardError(errorType, std::move(message));
  RecordOnSpan(ctx, err, englishText);
  return err;
}

}  // namespace peldor::dwix::common
