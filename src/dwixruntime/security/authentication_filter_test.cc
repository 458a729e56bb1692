/*
 * Checks the filter from end to end: metadata is written to a temporary file, loaded by
 * NewAuthenticationFilter, and calls then go through the filter to a local provider with test
 * services. Chain builds that set-up, and its Reached counter tells a call that was let through
 * from one that was answered by the filter itself. Fake handlers stand for callers who are known,
 * unknown or failing. The last two tests skip Chain and look at construction and loading alone.
 */
#include "dwixruntime/security/authentication_filter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dwixlib/dwix/std/errors/errors.h"
#include "dwixruntime/data/simple_definitions.h"
#include "dwixruntime/log/log_capture.h"
#include "dwixruntime/provider/local_provider.h"
#include "dwixruntime/provider/result_reading_test_util.h"
#include "dwixruntime/security/scheme_ids.h"
#include "dwixruntime/security/security_fakes_test_util.h"
#include "testing/dwix/test_interface.h"
#include "testing/tls_ca.h"

namespace peldor::dwixruntime::security {
namespace {

using log::LogCapture;
using provider::Message;
using provider::MessagesOf;
using testing::dwix::TestInterface;

constexpr std::string_view kUnauthenticated = "com.tuvora.dwix.std.errors.unauthenticated";
constexpr std::string_view kInvalidRequest = "com.tuvora.dwix.std.errors.invalid_request";

// A bare "Schemes" member without a trailing comma, to be spliced into a component object; each
// test adds its own levels after it. "empty" has neither type nor id, which matters only when a
// package refers to it.
constexpr std::string_view kSchemes = R"("Schemes": {
      "sess": {"Type": "SessionId", "AuthenticationScheme": "com.tuvora.dwix.std.security.session_id"},
      "bearer": {"Type": "SamlToken", "AuthenticationScheme": "com.tuvora.dwix.std.security.saml_bearer_token"},
      "hok": {"Type": "SamlToken", "AuthenticationScheme": "com.tuvora.dwix.std.security.saml_hok_token"},
      "open": {"Type": "None", "AuthenticationScheme": "com.tuvora.dwix.std.security.no_authentication"},
      "empty": {"Type": "", "AuthenticationScheme": ""}})";

// The component "c": "p.q.svc.op" takes "sess" and its service ["bearer", "sess"]; "p.q.svc.free"
// lists "open"; "other.svc" is mentioned nowhere.
std::string LevelsFile() {
  // The "ignored" member beside "Authentication" shows that other top-level members do not disturb
  // loading.
  return R"({"ignored": 1, "Authentication": {"Component": {"Name": "c", )" +
         std::string(kSchemes) +
         R"(, "Operations": {"p.q.svc.op": "sess", "p.q.svc.free": "open"},
              "Services": {"p.q.svc": ["bearer", "sess"]}}}})";
}

// Writes `content` to the file `name` in `dir` and returns its path.
std::string Write(const testing::TempDir& dir, const std::string& name, std::string_view content) {
  const std::string path = dir.File(name);
  // The temporary stream is closed at the end of this statement, so the content is on file before
  // the path is handed to the loader.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// The local provider behind the filter, serving the services the checks call.
struct Chain {
  // Expectations in here use EXPECT and not ASSERT, because ASSERT returns from the function and
  // cannot be used in a constructor. A failed step is therefore recorded and the set-up runs on.
  explicit Chain(std::vector<std::shared_ptr<AuthenticationHandler>> handlers,
                 const std::string& metadata = LevelsFile()) {
    auto [local, err] = provider::NewLocalProvider("", false);
    EXPECT_FALSE(err);
    // Each service gets the same three operations, so a refusal in a test comes from the metadata
    // and not from an operation that does not exist.
    for (const char* id : {"p.q.svc", "other.svc", "p.qrs.svc", "x.svc"}) {
      auto svc = std::make_shared<TestInterface>(id);
      for (const char* op : {"op", "free", "any"}) {
        svc->Define(op, data::NewStructDefinition("operation-input", data::FieldDefinitions{}),
                    std::make_shared<data::VoidDefinition>());
      }
      EXPECT_FALSE(local->AddInterface(svc));
      services.push_back(svc);
    }
    // `dir` is a member and so already exists when the constructor body writes the file. The
    // filter reads the file only during this call.
    auto [made, ferr] = NewAuthenticationFilter(std::move(handlers), local,
                                                {Write(dir, "metadata.json", metadata)});
    EXPECT_FALSE(ferr) << ferr.Text();
    filter = made;
  }

  core::MethodResult Call(std::string_view service, std::string_view op,
                          const core::ExecutionContextPtr& ctx) {
    // The input has the same structure name as the input definition given to each operation above.
    return filter->Invoke(service, op, data::NewStructValue("operation-input"), ctx);
  }

  // How many calls reached the services.
  size_t Reached() const {
    // Sums over all services, so a call that reached the wrong one would be counted too.
    size_t n = 0;
    for (const auto& svc : services) n += svc->Calls().size();
    return n;
  }

  testing::TempDir dir;
  std::vector<std::shared_ptr<TestInterface>> services;
  std::shared_ptr<AuthenticationFilter> filter;
};

base::json::Value Text(std::string s) { return base::json::Value::String(std::move(s)); }

TEST(AuthenticationFilterTest, TheSchemeMustBeOneTheLevelsAllow) {
  Chain chain({std::make_shared<FakeAuthenticationHandler>(Identity("u"))});
  // The operation level gives the session id and the service level gives bearer, then session. The
  // repeated session id is dropped, which leaves session before bearer.
  EXPECT_EQ(chain.filter->allowedSchemes("p.q.svc", "op"),
            (std::vector<std::string>{std::string(SESSION_SCHEME_ID),
                                      std::string(SAML_BEARER_SCHEME_ID)}));

  // The component defines this scheme, but no level that applies to the operation lists it, so it
  // is refused as a wrong scheme. The handler would have supplied an identity, which shows that
  // the scheme is compared first.
  auto hok = chain.Call("p.q.svc", "op",
                        WireContext({{"schemeId", Text(std::string(SAML_HOK_SCHEME_ID))}}));
  ASSERT_NE(hok.Error(), nullptr);
  EXPECT_EQ(hok.Error()->Name(), kInvalidRequest);
  ASSERT_EQ(MessagesOf(hok.Error()).size(), 1u);
  // The accepted ids appear in level order, joined by a comma without a space.
  EXPECT_EQ(MessagesOf(hok.Error())[0].defaultMessage,
            "Expected one of the following schemes com.tuvora.dwix.std.security.session_id,"
            "com.tuvora.dwix.std.security.saml_bearer_token, but got "
            "com.tuvora.dwix.std.security.saml_hok_token");

  // A scheme id that is present but not text is an invalid request, unlike a missing one, which is
  // unauthenticated. The message names the JSON kind, here "bool".
  auto boolean =
      chain.Call("p.q.svc", "op", WireContext({{"schemeId", base::json::Value::Bool(true)}}));
  EXPECT_EQ(boolean.Error()->Name(), kInvalidRequest);
  EXPECT_EQ(MessagesOf(boolean.Error())[0].id, "dwix.security.authentication.scheme.invalid");
  EXPECT_EQ(MessagesOf(boolean.Error())[0].args, std::vector<std::string>{"bool"});

  auto none = chain.Call("p.q.svc", "op", WireContext({}));
  EXPECT_EQ(none.Error()->Name(), kUnauthenticated);
  EXPECT_EQ(MessagesOf(none.Error()),
            (std::vector<Message>{
                {"dwix.security.authentication.invalid", {}, "Unable to authenticate user"}}));
  // Checked before the good call below, so that the three refusals are shown not to have reached a
  // service.
  EXPECT_EQ(chain.Reached(), 0u);

  auto session = chain.Call("p.q.svc", "op",
                            WireContext({{"schemeId", Text(std::string(SESSION_SCHEME_ID))}}));
  EXPECT_EQ(session.Error(), nullptr);
  EXPECT_EQ(chain.Reached(), 1u);
}

TEST(AuthenticationFilterTest, HandlersAreAskedInOrderUntilOneAnswers) {
  auto neither = std::make_shared<FakeAuthenticationHandler>();
  auto bob = Identity("bob");
  auto second = std::make_shared<FakeAuthenticationHandler>(bob);
  auto third = std::make_shared<FakeAuthenticationHandler>(Identity("carol"));
  // The first handler gives neither identity nor error and is passed over, the second gives bob,
  // and the third must not be asked.
  Chain chain({neither, second, third});
  auto ctx = WireContext({{"schemeId", Text(std::string(SESSION_SCHEME_ID))}});
  EXPECT_EQ(chain.Call("p.q.svc", "op", ctx).Error(), nullptr);
  // The identity is read from the same context object that was passed in, since the filter stores
  // it there.
  EXPECT_EQ(AsUserIdentity(ctx->SecurityContext()->Property("authnIdentity")), bob);
  EXPECT_EQ(neither->calls, 1);
  EXPECT_EQ(third->calls, 0);

  dwixlib::dwix::std_::errors::Unauthenticated challenge;
  challenge.Messages.emplace();
  challenge.Challenge = "Basic";
  struct Case {
    base::Error err;
    // The first error carries a standard error record and must keep its name and its challenge.
    // The second is a plain error and is answered as an internal server error.
    std::string_view name;
  } cases[] = {{dwixlib::dwix::std_::errors::ToError(challenge), kUnauthenticated},
               {base::Error::New("boom"), "com.tuvora.dwix.std.errors.internal_server_error"}};
  for (const Case& c : cases) {
    LogCapture captured;
    // The second handler would supply an identity, so the checks below fail if an error from the
    // first one does not end the search.
    Chain failing({std::make_shared<FakeAuthenticationHandler>(nullptr, c.err),
                   std::make_shared<FakeAuthenticationHandler>(Identity("late"))});
    auto failed = WireContext({{"schemeId", Text(std::string(SESSION_SCHEME_ID))}});
    auto result = failing.Call("p.q.svc", "op", failed);
    ASSERT_NE(result.Error(), nullptr) << c.name;
    EXPECT_EQ(result.Error()->Name(), c.name);
    EXPECT_TRUE(failed->SecurityContext()->Property("authnIdentity").IsNil()) << c.name;
    EXPECT_EQ(failing.Reached(), 0u);
    // `captured` is made anew for each case, so the count is one per failure.
    EXPECT_EQ(captured.Count(LogCapture::kError, "Authentication failed."), 1);
    if (c.name == kUnauthenticated) {
      EXPECT_EQ(provider::TextOf(provider::FieldOf(result.Error(), "challenge")), "Basic");
    } else {
      EXPECT_EQ(MessagesOf(result.Error())[0].defaultMessage,
                "Internal server error occured on authorization: boom");
    }
  }
}

TEST(AuthenticationFilterTest, OnlyListedOperationsAreOpen) {
  Chain chain({std::make_shared<FakeAuthenticationHandler>(Identity("u"))});
  // Mentioned nowhere: not open, but any scheme with an identity passes.
  EXPECT_TRUE(chain.filter->allowedSchemes("other.svc", "any").empty());
  EXPECT_EQ(chain.Call("other.svc", "any", WireContext({})).Error()->Name(), kUnauthenticated);
  // A null context must be answered like a context without a scheme, and not be dereferenced.
  EXPECT_EQ(chain.Call("other.svc", "any", nullptr).Error()->Name(), kUnauthenticated);
  EXPECT_EQ(chain
                .Call("other.svc", "any",
                      WireContext({{"schemeId", Text(std::string(SESSION_SCHEME_ID))}}))
                .Error(),
            nullptr);
  // Its handler finds nobody, so a call passes here only if the metadata opens the operation.
  Chain nobody({std::make_shared<FakeAuthenticationHandler>()});
  EXPECT_EQ(nobody
                .Call("other.svc", "any",
                      WireContext({{"schemeId", Text(std::string(SESSION_SCHEME_ID))}}))
                .Error()
                ->Name(),
            kUnauthenticated);

  // Listing the no-authentication scheme opens an operation, even without a security context;
  // a named scheme whose handler finds nobody still passes there.
  auto open = std::make_shared<core::ExecutionContext>(nullptr, nullptr, nullptr,
                                                       base::Context::Background());
  // "p.q.svc.free" accepts no-authentication from its own entry, and bearer and session from the
  // service's. This call names no scheme, so the handlers are not asked.
  EXPECT_EQ(nobody.Call("p.q.svc", "free", open).Error(), nullptr);
  EXPECT_EQ(nobody
                .Call("p.q.svc", "free",
                      WireContext({{"schemeId", Text(std::string(SESSION_SCHEME_ID))}}))
                .Error(),
            nullptr);
  // Naming the no-authentication scheme where it is not listed is a wrong scheme.
  auto noAuth = nobody.Call(
      "p.q.svc", "op", WireContext({{"schemeId", Text(std::string(NO_AUTHENTICATION_SCHEME_ID))}}));
  // "p.q.svc.op" lists session and bearer, so the list is not empty and the unlisted id is refused
  // before a handler is asked.
  EXPECT_EQ(noAuth.Error()->Name(), kInvalidRequest);
  // Only the two calls to "free" got through.
  EXPECT_EQ(nobody.Reached(), 2u);
}

TEST(AuthenticationFilterTest, ClosestPackageByPlainTextPrefix) {
  const std::string file =
      R"({"Authentication": {"Component": {"Name": "c2", )" + std::string(kSchemes) + R"(,
      "Packages": {"p": "bearer", "p.q": "empty"},
      "Services": {"p.qrs.svc": "empty", "x.svc": "empty"}}}})";
  // The handler never finds an identity, so a call that succeeds below does so because the
  // operation is open.
  Chain chain({std::make_shared<FakeAuthenticationHandler>()}, file);
  // The package part "p.qrs" starts with "p" and with "p.q". The longer key wins although it ends
  // in the middle of a name part, and its empty scheme becomes the no-authentication id. The
  // service level's own "empty" entry is dropped.
  EXPECT_EQ(chain.filter->allowedSchemes("p.qrs.svc", "op"),
            std::vector<std::string>{std::string(NO_AUTHENTICATION_SCHEME_ID)});
  EXPECT_EQ(chain.Call("p.qrs.svc", "op", WireContext({})).Error(), nullptr);
  // A service-level reference to the empty scheme adds nothing, so it opens nothing.
  EXPECT_TRUE(chain.filter->allowedSchemes("x.svc", "op").empty());
  // The package part "x" matches no key either, so no scheme is left, and a call without one is
  // unauthenticated.
  EXPECT_EQ(chain.Call("x.svc", "op", WireContext({})).Error()->Name(), kUnauthenticated);
  // The package part is "p", which is too short for "p.q", so the bearer entry of "p" applies.
  EXPECT_EQ(chain.filter->allowedSchemes("p.svc", "op"),
            std::vector<std::string>{std::string(SAML_BEARER_SCHEME_ID)});
}

TEST(AuthenticationFilterTest, UnknownSchemeNamesStopConstruction) {
  // One bad reference for each level. In the services case the unknown name follows a good one, so
  // checking just the first name of a list would not be enough.
  for (const char* level :
       {R"("Operations": {"p.q.svc.op": "nope"})", R"("Services": {"p.q.svc": ["sess", "nope"]})",
        R"("Packages": {"p": "nope"})"}) {
    testing::TempDir dir;
    const std::string file = R"({"Authentication": {"Component": {"Name": "c", )" +
                             std::string(kSchemes) + ", " + level + "}}}";
    // No handlers and no provider are needed, since construction must stop before a call could be
    // made.
    auto [filter, err] = NewAuthenticationFilter({}, nullptr, {Write(dir, "m.json", file)});
    EXPECT_EQ(filter, nullptr) << level;
    ASSERT_TRUE(err) << level;
    EXPECT_NE(err.Text().find("nope"), std::string::npos) << err.Text();
  }
}

TEST(AuthenticationFilterTest, Loading) {
  testing::TempDir dir;
  {
    // Has its own block, so this capture ends before the next one starts.
    LogCapture captured;
    const std::string missing = dir.File("missing.json");
    auto [filter, err] = NewAuthenticationFilter({}, nullptr, {missing});
    EXPECT_TRUE(err);
    EXPECT_EQ(
        captured.Count(LogCapture::kError, "Error reading authentication metadata file " + missing),
        1);
  }
  LogCapture captured;
  // The member names differ in case from the field names and must still match. "five" is a number
  // and "mixed" holds one, so both entries are skipped while "op" is kept.
  const std::string file = Write(dir, "m.json", R"({"authentication": {"COMPONENT": {"name": "c",
      "schemes": {"sess": {"type": "S", "authenticationscheme": "com.tuvora.dwix.std.security.session_id"}},
      "operations": {"p.q.svc.op": "sess", "p.q.svc.five": 5, "p.q.svc.mixed": ["sess", 5]}}}})");
  auto [filter, err] = NewAuthenticationFilter({}, nullptr, {file});
  // A reference of the wrong kind is only logged, so construction succeeds, whereas an unknown
  // scheme name stops it.
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(filter->allowedSchemes("p.q.svc", "op"),
            std::vector<std::string>{std::string(SESSION_SCHEME_ID)});
  EXPECT_TRUE(filter->allowedSchemes("p.q.svc", "five").empty());
  // The good "sess" in the array is not kept on its own: one wrong element drops the whole entry.
  EXPECT_TRUE(filter->allowedSchemes("p.q.svc", "mixed").empty());
  // One message for each skipped entry.
  EXPECT_EQ(captured.Count(LogCapture::kError, "Expected string or json array but found number"),
            2);
}

}  // namespace
}  // namespace peldor::dwixruntime::security
