// The session authenticator over a real session store on a fake clock, and the user id of a
// security context.
#include "auth/session_authenticator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "auth/user_id.h"
#include "dwixruntime/security/user_identity.h"
#include "sltservices/test_support.h"
#include "testing/background.h"

namespace peldor::auth {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

using peldor::testing::kCtx;

TEST(SessionAuthenticatorTest, GivesTheSessionsPrincipalAndCountsEveryFailure) {
  base::FakeClock clock;
  auto store = util::sessionmanager::NewSessionManager({&clock, {}});
  const std::string name = sltservices::UniqueTelemetryName("dwix");
  auto authn = NewSessionAuthenticator(name, store);

  auto [id, err] = store->Create(kCtx, NewPrincipal("alice", {"g2", "g1"}), clock.Now() + 1h);
  ASSERT_FALSE(err);
  auto [principal, authErr] = authn->Authenticate(kCtx, id);
  ASSERT_FALSE(authErr) << authErr.Text();
  EXPECT_EQ(principal->UserName(), "alice");
  EXPECT_THAT(principal->GroupNames(), ElementsAre("g2", "g1"));

  // Already expired; the fake clock rings the sweep only when it moves, which it does not here.
  auto [expired, expErr] = store->Create(kCtx, NewPrincipal("bob", {}), clock.Now() - 1s);
  ASSERT_FALSE(expErr);
  // Session ids are 44 characters long here: one character less fails the length check, and 44
  // letters A pass it but name no session. The store still holds the expired session because no
  // sweep has run, so the third id gets an expiry error rather than "not found".
  const std::pair<std::string, std::string> failures[] = {
      {id.substr(0, 43), "Session ID length invalid"},
      {std::string(44, 'A'), "Session not found"},
      {expired, "Session expired"},
  };
  for (const auto& [presented, text] : failures) {
    auto [none, failed] = authn->Authenticate(kCtx, presented);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed.Text(), text);
    EXPECT_EQ(none, nullptr);
  }
  // One good login and three refused ids: each call raises exactly one counter, and creating
  // sessions raises neither.
  EXPECT_EQ(authn->Telemetry().successful.load(), 1);
  EXPECT_EQ(authn->Telemetry().failed.load(), 3);
  EXPECT_EQ(sltservices::MetricText(name + ".auth.session-successful"), "1");
  EXPECT_EQ(sltservices::MetricText(name + ".auth.session-failed"), "3");
}

// One identity and what RetrieveUserID must make of it. A row that fails expects an empty `want`
// beside its error; a row that succeeds expects an empty `error`, which is the text of no error.
struct UserIDCase {
  const char* name;
  std::optional<std::string> user;  // none: no identity at all
  std::optional<std::string> domain;
  std::string want;
  std::string error;
};

TEST(RetrieveUserIDTest, FromTheIdentityOfTheSecurityContext) {
  const UserIDCase cases[] = {
      {"user and domain", "u", "d", "u@d", ""},
      {"user alone", "u", std::nullopt, "u", ""},
      {"empty user", "", std::nullopt, "", "Invalid UserID. UserID cannot be empty"},
      {"no identity", std::nullopt, std::nullopt, "",
       "Security context lacks `authnIdentity` property"},
  };
  for (const UserIDCase& c : cases) {
    auto secCtx = dwixruntime::core::NewSecurityContextImpl();
    // Without a user the property is not set at all, which differs from an identity with an empty
    // name: the two rows get different errors.
    if (c.user) {
      auto identity = std::make_shared<dwixruntime::security::UserIdentity>(*c.user);
      identity->SetDomain(c.domain);
      secCtx->SetProperty("authnIdentity", dwixruntime::security::IdentityProperty(identity));
    }
    auto [userID, err] = RetrieveUserID(*secCtx);
    EXPECT_EQ(userID, c.want) << c.name;
    EXPECT_EQ(err.Text(), c.error) << c.name;
  }
  auto empty = dwixruntime::core::NewSecurityContextImpl();
  // The table compares texts; this pins the error value that callers can test for with `Is`.
  EXPECT_TRUE(RetrieveUserID(*empty).err.Is(errSecCtxMissingIdentity()));

  // A value a caller sent under the key is no identity.
  auto wire = dwixruntime::core::NewSecurityContextImpl();
  wire->SetProperty("authnIdentity",
                    dwixruntime::core::WireProperty(base::json::Value::String("admin")));
  // The text "admin" must not turn into a user id: the property exists but is no identity, so it
  // ends like an absent one.
  EXPECT_TRUE(RetrieveUserID(*wire).err.Is(errSecCtxMissingIdentity()));
}

}  // namespace
}  // namespace peldor::auth
