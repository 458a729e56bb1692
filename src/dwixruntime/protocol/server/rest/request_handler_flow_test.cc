// The request handler's steps: reading failures, context builders, the call's log and trace.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/json/parse.h"
#include "base/strings/strings.h"
#include "dwixruntime/data/scalar_values.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/protocol/server/rest/rest_loopback_test_util.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

using examples::Text;

// A scripted builder that gives a fixed answer to CanHandle and counts how often it was asked and
// how often it built. The counters are atomic so that the test can read them while requests are
// served elsewhere.
class SecurityBuilder final : public SecurityContextBuilder {
 public:
  SecurityBuilder(bool accepts, std::string name, base::Error failure = {})
      : accepts_(accepts), name_(std::move(name)), failure_(std::move(failure)) {}
  bool CanHandle(const base::http::Request&) override {
    ++asked;
    return accepts_;
  }
  base::Result<std::shared_ptr<core::SecurityContext>> BuildSecurityContext(
      const base::http::Request&) override {
    ++built;
    // An empty error means success. A failing build is still counted, since the counter goes up
    // first.
    if (failure_) return {nullptr, failure_};
    auto ctx = core::NewSecurityContextImpl();
    // The name travels as the property "builder", which lets a test tell from the provider's side
    // which builder made the context.
    base::reflect::Any who;
    who.Set(base::reflect::TypeOf<std::string>(), std::make_shared<std::string>(name_));
    ctx->SetProperty("builder", who);
    return {ctx, {}};
  }
  std::atomic<int> asked = 0;
  std::atomic<int> built = 0;

 private:
  bool accepts_;
  std::string name_;
  base::Error failure_;
};

// Accepts every request and copies its method into a property, which shows that the builder was
// given the real request.
class AppBuilder final : public ApplicationContextBuilder {
 public:
  bool CanHandle(const base::http::Request&) override {
    ++asked;
    return true;
  }
  base::Result<std::shared_ptr<core::ApplicationContext>> BuildApplicationContext(
      const base::http::Request& request) override {
    return {core::NewApplicationContext({{"method", request.method}}), {}};
  }
  std::atomic<int> asked = 0;
};

// "POST /things/{id}" with an INTEGER "id" path variable and a JSON body into "spec".
OperationMetadata UpdateThing() {
  // The same fields describe the operation's input and the REST mapping. Because "id" is an
  // INTEGER, a path such as /things/seven fails to convert.
  BindingMap fields = {
      {"id", std::make_shared<bindings::IntegerType>()},
      {"spec", std::make_shared<bindings::ReferenceType>(examples::AcqSpecBindingType)}};
  OperationRestMetadata rest(fields, {{"id", "Id"}, {"spec", "Spec"}}, fields, {{"id", "id"}}, {},
                             {}, {}, {}, "", "spec", "POST", "/things/{id}", "", 200, "",
                             examples::ExampleErrorCodes(false), {},
                             examples::ExampleErrorHeaders());
  return examples::ExampleOperation("com.example.things", "update", fields,
                                    std::make_shared<bindings::VoidType>(), false, std::move(rest));
}

// The body is the value of "spec" itself, not an object with a "spec" member, because the mapping
// names "spec" as the parameter that takes the body.
const std::string kSpec = R"({"memo":"m","interval":20,"enabled":true,"counters":[1]})";

// GoogleTest makes a new fixture for each test, so the checks for no calls and no spans start from
// empty records.
class RestFlowTest : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptedProvider> provider_ = std::make_shared<ScriptedProvider>();
  RestLoopback loopback_;
};

TEST_F(RestFlowTest, BadPathVariableStopsBeforeEverythingElse) {
  auto handler = loopback_.Add(UpdateThing(), provider_);
  auto security = std::make_shared<SecurityBuilder>(true, "first");
  // Builders are set before Start, because the handler reads them without a lock once requests
  // arrive.
  handler->SetSecurityContextBuilders({security});
  loopback_.Start();

  // The body is no JSON either: only the path variable is reported.
  base::http::ClientResponse r =
      loopback_.Send("POST", "/things/seven", "{not json", "application/json");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(ErrorType(r), "INVALID_ARGUMENT");
  EXPECT_EQ(FirstMessage(r, "id"), "dwix.protocol.server.rest.param.invalid_type");
  // Zero questions asked shows that the contexts come after parsing. The span check below holds
  // for the same reason, as the trace starts later still.
  EXPECT_EQ(security->asked, 0);
  EXPECT_TRUE(provider_->Calls().empty());
  EXPECT_TRUE(loopback_.Spans().empty());
}

TEST_F(RestFlowTest, BodyFailuresAreAnsweredWithTheirStandardErrors) {
  loopback_.Add(UpdateThing(), provider_);
  loopback_.Start();

  // The id 7 converts, so the error can only come from the body.
  base::http::ClientResponse invalid =
      loopback_.Send("POST", "/things/7", "{not json", "application/json");
  EXPECT_EQ(invalid.status, 400);
  EXPECT_EQ(ErrorType(invalid), "INVALID_ARGUMENT");
  EXPECT_EQ(FirstMessage(invalid, "id"), "dwix.protocol.server.rest.invalid_json_content");

  // Here the body is valid JSON and only the media type is wrong. The status is 400 again, but the
  // error type is INVALID_REQUEST instead of INVALID_ARGUMENT.
  base::http::ClientResponse media = loopback_.Send("POST", "/things/7", kSpec, "text/csv");
  EXPECT_EQ(media.status, 400);
  EXPECT_EQ(ErrorType(media), "INVALID_REQUEST");
  // Only the engine's own headers: the error reply adds none.
  for (const auto& [name, value] : media.header.Fields()) {
    EXPECT_TRUE(
        base::strings::EqualFold(name, "Date") ||
        base::strings::EqualFold(name, "Content-Length") ||
        (base::strings::EqualFold(name, "Content-Type") && value == "text/plain; charset=utf-8") ||
        base::strings::EqualFold(name, "Connection") ||
        base::strings::EqualFold(name, "Keep-Alive"))
        << name << ": " << value;
  }
  EXPECT_TRUE(provider_->Calls().empty());
  EXPECT_TRUE(loopback_.Spans().empty());
}

TEST_F(RestFlowTest, WithoutBuildersTheContextsAreEmpty) {
  // Starts capturing before the request is sent, so that the handler's debug line is counted.
  log::LogCapture captured;
  loopback_.Add(UpdateThing(), provider_);
  loopback_.Start();

  base::http::ClientResponse r = loopback_.Send("POST", "/things/7", kSpec, "application/json");
  EXPECT_EQ(r.status, 200);
  auto calls = provider_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].ctx->ApplicationContext()->GetAllProperties().empty());
  EXPECT_TRUE(calls[0].ctx->SecurityContext()->GetAllProperties().empty());
  // The count is one because only the security side logs its fallback; the empty application
  // context is created silently.
  EXPECT_EQ(
      captured.Count(log::LogCapture::kDebug, "No security context builder can handle the request"),
      1);
  auto input = data::ValueAs<data::StructValue>(calls[0].input);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->Name(), "operation-input");
  // The path holds the text "7", and the field's binding turns it into an integer.
  EXPECT_EQ(data::ValueAs<data::IntegerValue>(input->Field("id").value)->Value(), 7);
  EXPECT_TRUE(input->HasField("spec"));
}

TEST_F(RestFlowTest, TheFirstAcceptingBuildersBuild) {
  auto handler = loopback_.Add(UpdateThing(), provider_);
  auto declines = std::make_shared<SecurityBuilder>(false, "declines");
  auto first = std::make_shared<SecurityBuilder>(true, "first");
  auto second = std::make_shared<SecurityBuilder>(true, "second");
  // The order is the point: the first builder declines, the second builds, and the third must not
  // even be asked, as the search ends at the first that accepts.
  handler->SetSecurityContextBuilders({declines, first, second});
  auto app = std::make_shared<AppBuilder>();
  handler->SetApplicationContextBuilders({app});
  loopback_.Start();

  EXPECT_EQ(loopback_.Send("POST", "/things/7", kSpec, "application/json").status, 200);
  EXPECT_EQ(first->built, 1);
  EXPECT_EQ(second->asked, 0);
  EXPECT_EQ(second->built, 0);
  auto calls = provider_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(core::PropertyText(calls[0].ctx->SecurityContext()->Property("builder")), "first");
  EXPECT_EQ(calls[0].ctx->ApplicationContext()->GetProperty("method"), "POST");
}

TEST_F(RestFlowTest, FailingBuilderIsAnInvalidArgument) {
  auto handler = loopback_.Add(UpdateThing(), provider_);
  handler->SetSecurityContextBuilders(
      {std::make_shared<SecurityBuilder>(true, "broken", base::Error::New("boom"))});
  loopback_.Start();

  base::http::ClientResponse r = loopback_.Send("POST", "/things/7", kSpec, "application/json");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(ErrorType(r), "INVALID_ARGUMENT");
  EXPECT_EQ(FirstMessage(r, "default_message"), "Security context creation failed, Failure: boom");
  EXPECT_TRUE(provider_->Calls().empty());
}

TEST_F(RestFlowTest, LogsTheCallWithItsIdAndTracesIt) {
  log::LogCapture captured;
  loopback_.Add(examples::DeleteAcqSpec(), provider_);
  loopback_.Start();

  EXPECT_EQ(loopback_.Send("DELETE", "/stats/acq-specs/7").status, 204);
  // The id 7 is joined straight to the operation name, hence "delete7". The span name below has no
  // id.
  EXPECT_EQ(captured.Count(log::LogCapture::kDebug, "Calling com.tuvora.peldor.acq_specs.delete7"),
            1);
  auto spans = loopback_.Spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].operation_name, "com.tuvora.peldor.acq_specs.delete");
}

TEST_F(RestFlowTest, SpanEndsWhenTheClientHasGone) {
  provider_->SetWaitForCaller(true);
  loopback_.Add(examples::DeleteAcqSpec(), provider_);
  loopback_.Start();

  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Cancelling only after the provider has recorded the call makes the client leave in the middle
  // of the request. An earlier cancel could end it before a span was started.
  std::jthread gone([&] {
    while (provider_->Calls().empty()) std::this_thread::yield();
    cancel();
  });
  auto [response, err] = loopback_.Try(ctx, "DELETE", "/stats/acq-specs/7");
  // The client must see a failure here; a normal reply would mean that the call ended before the
  // cancel took effect.
  EXPECT_TRUE(err);
  gone.join();
  // The handler writes to the closed connection, logs that, and finishes the span.
  for (int i = 0; i < 1000 && loopback_.Spans().empty(); ++i) {
    // The span ends on the server's side, after the client has already returned, so the test
    // polls: 1000 rounds of 10 ms allow about ten seconds, and the loop stops as soon as a span
    // shows.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(loopback_.Spans().size(), 1u);
}

}  // namespace
}  // namespace peldor::dwixruntime::protocol::server::rest
