/*
 * Drives the session bindings from the outside: a fake provider is wrapped in the API interface
 * and served over loopback, and the tests send operations by name and inspect the reply's result
 * and raw body. Success cases check how outputs are written; error cases check which provider
 * errors pass and which are replaced, and what is logged. The REST mapping is read straight from
 * the interface's metadata, without a server.
 */
#include "dwixgen/kivra/session_api_interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "base/gofmt/rfc3339.h"
#include "dwixgen/peldor/family_rest_test_util.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/log/log_capture.h"

namespace peldor::dwixgen::kivra {
namespace {

namespace core = dwixruntime::core;
namespace std_errors = dwixlib::dwix::std_::errors;
using dwixruntime::log::LogCapture;
using dwixruntime::provider::MessagesOf;
using dwixruntime::provider::OperationInput;

constexpr std::string_view kSession = "com.tuvora.kivra.session";

// A provider that counts its calls and answers from fields the test sets. One error, answer,
// serves all three methods; left at its default it means success. Create and Get return their
// value together with it. The counters are atomic so that they can be read by the test while calls
// are served on another thread; the plain fields rely on being set beforehand.
class FakeSessions final : public SessionProvider {
 public:
  base::Result<std::string> Create(const core::ExecutionContextPtr&) override {
    creates++;
    return {createdId, answer};
  }
  base::Error Delete(const core::ExecutionContextPtr&) override {
    deletes++;
    return answer;
  }
  base::Result<SessionInfo> Get(const core::ExecutionContextPtr&) override {
    gets++;
    return {info, answer};
  }

  // Set before the calls.
  base::Error answer;
  std::string createdId;
  SessionInfo info;

  std::atomic<int> creates = 0;
  std::atomic<int> deletes = 0;
  std::atomic<int> gets = 0;
};

class SessionApiInterfaceTest : public ::testing::Test {
 protected:
  dwixruntime::provider::ProviderOverLoopback::Reply Call(
      std::string_view op, std::string_view input = OperationInput()) {
    return served->Call(kSession, op, input);
  }

  // The order of these members matters: each initializer uses the one above it, so fake comes
  // before skeleton and skeleton before served. Destruction runs in reverse, which ends the server
  // before its provider is released.
  std::shared_ptr<FakeSessions> fake = std::make_shared<FakeSessions>();
  std::shared_ptr<core::ApiInterface> skeleton = NewSessionApiInterface(fake);
  std::unique_ptr<dwixruntime::provider::ProviderOverLoopback> served =
      peldor::ServeOverLoopback({skeleton});
};

TEST_F(SessionApiInterfaceTest, CreateAnswersTheWholeSessionIdAsASecret) {
  fake->createdId = "3f2c9a7e-51b4-4d0c-9e77-0a1b2c3d4e5f";
  auto reply = Call("create");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  // The search includes the SECRET wrapper, so an id written as a plain string, or shortened,
  // would fail.
  EXPECT_NE(reply.body.find(R"({"SECRET":"3f2c9a7e-51b4-4d0c-9e77-0a1b2c3d4e5f"})"),
            std::string::npos)
      << reply.body;
  EXPECT_EQ(fake->creates, 1);
}

TEST_F(SessionApiInterfaceTest, AnInputCarryingFieldsReachesTheProviderAsIfEmpty) {
  // The field names some other session, but Delete takes nothing except the context and could not
  // receive it. The call must neither be refused for the extra field nor act on it.
  auto reply = Call("delete", OperationInput(R"("session_id":"someone-else")"));
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_NE(reply.body.find(R"("output":null)"), std::string::npos) << reply.body;
  EXPECT_EQ(fake->deletes, 1);
}

TEST_F(SessionApiInterfaceTest, GetWritesBothTimesInUtcCutToTheMillisecond) {
  fake->info.User = "alice@example.local";
  // The fourth decimal shows that the time is cut and not rounded: .1239 becomes .123, where
  // rounding would give .124. The second time is 13:03:09 at +01:00, which is 12:03:09 in UTC, so
  // both are written with the same text.
  fake->info.CreatedTime = base::gofmt::ParseRFC3339("2026-12-16T12:03:09.1239Z").value;
  fake->info.LastAccessedTime = base::gofmt::ParseRFC3339("2026-12-16T13:03:09.1239+01:00").value;
  auto reply = Call("get");
  ASSERT_TRUE(reply.result.IsSuccess()) << reply.body;
  EXPECT_NE(reply.body.find(R"("created_time":"2026-12-16T12:03:09.123Z")"), std::string::npos)
      << reply.body;
  EXPECT_NE(reply.body.find(R"("last_accessed_time":"2026-12-16T12:03:09.123Z")"),
            std::string::npos)
      << reply.body;
  EXPECT_NE(reply.body.find(R"("user":"alice@example.local")"), std::string::npos) << reply.body;
}

TEST_F(SessionApiInterfaceTest, ADeclaredUnauthenticatedPassesUnchanged) {
  std_errors::Unauthenticated refused;
  dwixlib::dwix::std_::LocalizableMessage message;
  message.Id = "com.tuvora.peldor.session_create_failed";
  message.DefaultMessage = "The session could not be created.";
  // Args is set to an empty list, which differs from leaving it unset.
  message.Args = std::vector<std::string>{};
  refused.Messages = std::vector<dwixlib::dwix::std_::LocalizableMessage>{message};
  refused.Challenge = "SAML";
  fake->answer = std_errors::ToError(refused);

  // Capturing starts before the call, so an error line written while it is served would be seen. A
  // declared error is passed on without one.
  LogCapture captured;
  auto reply = Call("create");
  EXPECT_EQ(peldor::ErrorName(reply.result), "com.tuvora.dwix.std.errors.unauthenticated");
  const auto messages = MessagesOf(reply.result.Error());
  ASSERT_EQ(messages.size(), 1u) << reply.body;
  EXPECT_EQ(messages[0].id, "com.tuvora.peldor.session_create_failed");
  EXPECT_NE(reply.body.find(R"("challenge":{"OPTIONAL":"SAML"})"), std::string::npos) << reply.body;
  EXPECT_TRUE(captured.Texts(LogCapture::kError).empty());
}

TEST_F(SessionApiInterfaceTest, AnErrorNoOperationDeclaresIsAnInternalServerError) {
  // Three ways to be undeclared: a standard error that "get" does not list, the general standard
  // error, and a plain error with only a text.
  for (const base::Error& undeclared :
       {std_errors::ToError(std_errors::NotFound{}), std_errors::ToError(std_errors::Error{}),
        base::Error::New("store is gone")}) {
    fake->answer = undeclared;
    // A new capture for each round, so the expected count of 1 belongs to this call alone.
    LogCapture captured;
    auto reply = Call("get");
    EXPECT_EQ(peldor::ErrorName(reply.result), peldor::error_ids::kInternalServerError)
        << undeclared.Text();
    // The replacement carries no messages, so the provider's own text does not reach the caller
    // through them.
    EXPECT_TRUE(MessagesOf(reply.result.Error()).empty()) << undeclared.Text();
    EXPECT_EQ(captured.Count(LogCapture::kError, "Invalid error returned by server"), 1)
        << undeclared.Text();
  }
}

TEST(SessionRestMetadataTest, EveryOperationMapsToTheSessionPath) {
  // No provider is needed, as only metadata is read and no operation is called.
  auto skeleton = NewSessionApiInterface(nullptr);
  const std::pair<std::string_view, std::pair<std::string_view, int64_t>> expected[] = {
      {"create", {"POST", 201}}, {"delete", {"DELETE", 204}}, {"get", {"GET", 200}}};
  for (const auto& [operation, methodAndStatus] : expected) {
    const auto* metadata = peldor::MethodMetadata(*skeleton, operation);
    ASSERT_NE(metadata, nullptr) << operation;
    const auto& rest = metadata->RestMetadata();
    EXPECT_EQ(rest.UrlTemplate(), "/session") << operation;
    EXPECT_EQ(rest.HttpMethod(), methodAndStatus.first) << operation;
    EXPECT_EQ(rest.SuccessCode(), methodAndStatus.second) << operation;
    // The whole map is compared, so a further declared error would fail here as well as a changed
    // status.
    EXPECT_EQ(rest.ErrorCodeMap(), (dwixruntime::protocol::StatusMap{
                                       {"com.tuvora.dwix.std.errors.service_unavailable", 503},
                                       {"com.tuvora.dwix.std.errors.unauthenticated", 401}}))
        << operation;
    EXPECT_TRUE(rest.ParamsTypeMap().empty() && rest.PathParamsNameMap().empty() &&
                rest.QueryParamsNameMap().empty() && rest.HeaderParamsNameMap().empty() &&
                rest.BodyParamActualName().empty())
        << operation;
  }
  peldor::ExpectFamilyRestMetadata(*skeleton);
}

}  // namespace
}  // namespace peldor::dwixgen::kivra
