/*
 * Checks the errors made from the repository's bundle: the record type for each type name, the
 * filling of arguments, the presence of the authentication texts, and the traces and warnings left
 * behind. The localizer is shared by the whole process, so the tests all ask for the same bundle
 * and do not depend on which of them runs first. Most use a context without a span; the last one
 * builds a real tracer to see what is recorded.
 */
#include "dwix/common/localized_error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "base/clock/clock.h"
#include "base/http/server/server.h"
#include "base/trace/test_reporter.h"
#include "base/trace/tracer.h"
#include "dwix/common/logger.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/protocol/server/opentracing/tracer_hook.h"
#include "plogger/log_capture.h"
#include "testing/source_root.h"

namespace peldor::dwix::common {
namespace {

namespace errors = dwixlib::dwix::std_::errors;
using dwixlib::dwix::std_::LocalizableMessage;
using ::testing::HasSubstr;
using ::testing::Not;

// Its text takes one argument, `property`, which makes it fit for tests both with and without
// arguments.
constexpr std::string_view kMissingProperty = "com.tuvora.peldor.security_context_missing_property";

// The repository's bundle, found as start-up finds it: from the default directory below the
// working directory.
void UseRepositoryBundle() {
  // The directory has to change before the bundle is looked up. In later tests of the same process
  // the InitLocalizer call does nothing, but having it in each test lets any one of them run
  // alone.
  std::filesystem::current_path(peldor::testing::SourceRoot());
  InitLocalizer("");
}

// Enough for making errors, but without a span, so calls with it log a warning.
dwixruntime::core::ExecutionContextPtr BareContext() {
  return dwixruntime::core::NewExecutionContext(nullptr, nullptr);
}

// Null stands for a wrong record type as well as for no message or several, so a non-null result
// proves the type and the count together. The pointer leads into `err`, which must outlive it.
template <class Record>
const LocalizableMessage* OnlyMessage(const base::Error& err) {
  const Record* record = errors::AsStdError<Record>(err);
  if (record == nullptr || !record->Messages || record->Messages->size() != 1) return nullptr;
  return &record->Messages->front();
}

TEST(NewLocalizedErrorTest, TypeNamesGiveTheirStandardErrors) {
  UseRepositoryBundle();
  // The record type is a template argument and cannot be a table value, so each row carries a
  // function that checks for its own type.
  struct Case {
    std::string_view type;
    std::string_view id;
    bool (*isKind)(const base::Error&);
  };
  const Case cases[] = {
      {kErrorTypeError, "com.tuvora.dwix.std.errors.error",
       [](const base::Error& e) { return OnlyMessage<errors::Error>(e) != nullptr; }},
      {kErrorTypeNotFound, "com.tuvora.dwix.std.errors.not_found",
       [](const base::Error& e) { return OnlyMessage<errors::NotFound>(e) != nullptr; }},
      {kErrorTypeUnauthorized, "com.tuvora.dwix.std.errors.unauthorized",
       [](const base::Error& e) { return OnlyMessage<errors::Unauthorized>(e) != nullptr; }},
      {kErrorTypeUnauthenticated, "com.tuvora.dwix.std.errors.unauthenticated",
       [](const base::Error& e) { return OnlyMessage<errors::Unauthenticated>(e) != nullptr; }},
      {kErrorTypeInvalidArgument, "com.tuvora.dwix.std.errors.invalid_argument",
       [](const base::Error& e) { return OnlyMessage<errors::InvalidArgument>(e) != nullptr; }},
      {kErrorTypeUnableToAllocateResource, "com.tuvora.dwix.std.errors.unable_to_allocate_resource",
       [](const base::Error& e) {
         return OnlyMessage<errors::UnableToAllocateResource>(e) != nullptr;
       }},
  };
  for (const Case& c : cases) {
    base::Error err = NewLocalizedError(BareContext(), c.type, kMissingProperty, std::nullopt);
    // The error's text names the kind of error and not the message, which is why it differs from
    // kMissingProperty in each row.
    EXPECT_EQ(err.Text(), c.id);
    EXPECT_TRUE(c.isKind(err)) << c.type;
  }
  // The bare braces make an empty optional, so this call passes no arguments, unlike MessageArgs{}
  // further down.
  const base::Error unauthenticatedErr =
      NewLocalizedError(BareContext(), kErrorTypeUnauthenticated, kMissingProperty, {});
  const auto* unauthenticated = errors::AsStdError<errors::Unauthenticated>(unauthenticatedErr);
  ASSERT_NE(unauthenticated, nullptr);
  // The record's other optional members stay unset, since only its messages are filled in.
  EXPECT_FALSE(unauthenticated->Challenge);
  EXPECT_FALSE(unauthenticated->Data);
  EXPECT_FALSE(unauthenticated->ErrorType);
}

TEST(NewLocalizedErrorTest, ArgumentsFillTheBundleTextAndTravelAsParameters) {
  UseRepositoryBundle();
  // `samlToken` replaces the {property} placeholder in the text and is also kept under its name in
  // the parameters, so a receiver could fill in a text of its own.
  base::Error err = NewLocalizedError(BareContext(), kErrorTypeUnauthenticated, kMissingProperty,
                                      MessageArgs{{"property", "samlToken"}});
  const LocalizableMessage* message = OnlyMessage<errors::Unauthenticated>(err);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->Id, kMissingProperty);
  EXPECT_EQ(message->DefaultMessage, "The security context lacks the property samlToken.");
  // English is the one language loaded, so the localized text equals the default.
  EXPECT_EQ(message->Localized, message->DefaultMessage);
  ASSERT_TRUE(message->Params);
  ASSERT_EQ(message->Params->size(), 1u);
  EXPECT_EQ(message->Params->at("property").S, "samlToken");

  const base::Error plainErr =
      NewLocalizedError(BareContext(), kErrorTypeUnauthenticated,
                        "com.tuvora.peldor.session_create_failed", std::nullopt);
  const LocalizableMessage* plain = OnlyMessage<errors::Unauthenticated>(plainErr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->DefaultMessage, "The session could not be created.");
  EXPECT_FALSE(plain->Params);

  // The same message with an empty but present map: the parameters exist and are empty, where the
  // call before left them unset.
  const base::Error emptyArgsErr =
      NewLocalizedError(BareContext(), kErrorTypeUnauthenticated,
                        "com.tuvora.peldor.session_create_failed", MessageArgs{});
  const LocalizableMessage* emptyArgs = OnlyMessage<errors::Unauthenticated>(emptyArgsErr);
  ASSERT_NE(emptyArgs, nullptr);
  ASSERT_TRUE(emptyArgs->Params);
  EXPECT_TRUE(emptyArgs->Params->empty());
}

TEST(NewLocalizedErrorTest, EveryAuthenticationMessageHasItsText) {
  UseRepositoryBundle();
  // The empty braces here are empty argument maps, not absent ones, so these messages also go
  // through the filling of arguments.
  const std::pair<std::string_view, MessageArgs> messages[] = {
      {"com.tuvora.peldor.authentication_scheme_unsupported", {{"schemeId", "s1"}}},
      {"com.tuvora.peldor.saml_authentication_failed", {}},
      {kMissingProperty, {{"property", "p1"}}},
      {"com.tuvora.peldor.session_authentication_failed", {}},
      {"com.tuvora.peldor.session_create_failed", {}},
      {"com.tuvora.peldor.session_not_found", {}},
  };
  for (const auto& [id, args] : messages) {
    const base::Error err = NewLocalizedError(BareContext(), kErrorTypeUnauthenticated, id, args);
    const LocalizableMessage* message = OnlyMessage<errors::Unauthenticated>(err);
    ASSERT_NE(message, nullptr);
    // An id missing from the bundle gives a fallback text that contains the id, so the first
    // condition detects a missing entry; the second detects a placeholder whose name matches none
    // of the arguments.
    EXPECT_THAT(message->DefaultMessage, AllOf(Not(HasSubstr(id)), Not(HasSubstr("{")))) << id;
    for (const auto& [name, value] : args) {
      // The arguments in the table are all texts, as std::get requires here; another kind of value
      // would throw.
      EXPECT_THAT(message->DefaultMessage, HasSubstr(std::get<std::string>(value.value()))) << id;
    }
  }
}

// One log capture covers three calls in turn: with a span, without a span and without a context.
// The order matters, because the capture must still be empty after the first.
TEST(NewLocalizedErrorTest, TheErrorIsRecordedOnTheCallsSpanOrAWarningSaysWhyNot) {
  UseRepositoryBundle();
  base::FakeClock clock;
  auto reporter = std::make_shared<base::trace::RecordingReporter>();
  // The constant sampler keeps the span, and the reporter stores it for the checks below.
  auto tracer = base::trace::Tracer::New({.service_name = "svc",
                                          .sampler = base::trace::NewConstSampler(true),
                                          .reporter = reporter,
                                          .clock = &clock});
  base::http::Request request;
  // Starts a span as the server does for a call and returns a context that carries it.
  auto traced = dwixruntime::protocol::server::opentracing::NewWithTracer(tracer)(
      "com.tuvora.kivra.session", "create", base::Context::Background(), request);
  auto ctx = BareContext();
  // Without this the execution context would not lead to the span, and the call would take the
  // warning path.
  ctx->WithContext(traced.ctx);

  plogger::LogCapture log(Loggers());
  // The returned error is not needed here, since this part looks at what the call leaves on the
  // span.
  std::ignore = NewLocalizedError(ctx, kErrorTypeUnauthenticated, kMissingProperty,
                                  MessageArgs{{"property", "schemeId"}});
  // The span is finished before the reporter's list is read, so that it appears there complete.
  traced.finish();
  ASSERT_EQ(reporter->Spans().size(), 1u);
  const base::trace::SpanData span = reporter->Spans().front();
  // A superset is enough, as the tracer hook may set tags of its own on the span.
  EXPECT_THAT(span.tags,
              ::testing::IsSupersetOf(std::vector<base::trace::Tag>{
                  {"error", true},
                  {"error.type", std::string("com.tuvora.dwix.std.errors.unauthenticated")}}));
  ASSERT_EQ(span.logs.size(), 1u);
  // The logged text has its argument filled in, so a trace can be read without the bundle.
  EXPECT_EQ(span.logs[0].fields,
            (std::vector<base::trace::Tag>{
                {"error.what", std::string("The security context lacks the property schemeId.")}}));
  // A recorded error gives no warning; this must be checked before the next call writes one.
  EXPECT_EQ(log.Text(), "");

  base::Error withoutSpan =
      NewLocalizedError(BareContext(), kErrorTypeUnauthenticated, kMissingProperty, {});
  EXPECT_TRUE(withoutSpan);
  EXPECT_THAT(log.Text(), HasSubstr("Span is not provided in Execution Context"));
  // A null context is accepted: the error comes back complete and only the recording is skipped.
  base::Error withoutContext =
      NewLocalizedError(nullptr, kErrorTypeUnauthenticated, kMissingProperty, {});
  EXPECT_EQ(withoutContext.Text(), "com.tuvora.dwix.std.errors.unauthenticated");
  EXPECT_THAT(log.Text(), HasSubstr("Received nil core execution context"));
}

}  // namespace
}  // namespace peldor::dwix::common
