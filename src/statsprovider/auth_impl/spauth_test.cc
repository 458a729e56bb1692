/*
 * Drives the three credential providers through their factories, with scripted fakes in place of
 * the inventory, the appliance helper and the signer function. A test sets the fake's answer, asks
 * the provider for a context, then checks scheme, token and error, and what the fake was asked.
 * The error counter is shared by the inventory providers, so tests compare it with a reading taken
 * beforehand instead of expecting an absolute number.
 */
#include "statsprovider/auth_impl/spauth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/panic.h"
#include "testing/failing_inventory.h"
#include "testing/metric_values.h"

namespace peldor::statsprovider::spauth {
namespace {

const base::Context kCtx = base::Context::Background();
// The name under which the metric is read back: the dots of the registered counter name appear as
// colons and its hyphens as underscores.
constexpr const char* kErrorCount = "statsprovider:securitycontext:get_host_auth_info_error_count";

// Answers host tokens from a script and remembers what it was asked.
class TokenInventory final : public inventorytest::FailingInventory {
 public:
  // Records the request before answering, so failed calls are remembered too. The three arguments
  // are joined with "|", which lets one string comparison check both their values and their order.
  base::Result<std::string> GetHostAuthInfo(const base::Context&, std::string_view hostId,
                                            std::string_view hostName,
                                            std::string_view roleName) override {
    asked.push_back(std::string(hostId) + "|" + std::string(hostName) + "|" +
                    std::string(roleName));
    return answer;
  }
  // Returned by copy on each call, so it stays in force until the test assigns another.
  base::Result<std::string> answer;
  std::vector<std::string> asked;
};

TEST(SecurityCtxProvider, GivesTheHostTokenUnderTheOauthScheme) {
  auto inventory = std::make_shared<TokenInventory>();
  inventory->answer = {"tkn-1", {}};
  auto provider = NewSecurityCtxProvider(inventory);
  const double errorsBefore = testing::MetricValue(kErrorCount);

  auto [ctx, err] = provider->GetSecurityContext(kCtx, "host-1", "h1.example", "peldor-admin");
  ASSERT_FALSE(err);
  EXPECT_EQ(ctx.SchemeID, "com.tuvora.dwix.std.security.oauth");
  EXPECT_EQ(ctx.AccessToken, "tkn-1");
  EXPECT_EQ(inventory->asked, std::vector<std::string>{"host-1|h1.example|peldor-admin"});
  // A successful fetch must leave the counter alone.
  EXPECT_EQ(testing::MetricValue(kErrorCount), errorsBefore);

  // Nothing is cached: the next call asks again.
  inventory->answer = {"tkn-2", {}};
  // The role differs from the first call, yet the fake answers whatever it is asked; what is
  // checked is the new token and, below, a second request.
  EXPECT_EQ(
      provider->GetSecurityContext(kCtx, "host-1", "h1.example", "trusted-admin").value.AccessToken,
      "tkn-2");
  EXPECT_EQ(inventory->asked.size(), 2u);
}

TEST(SecurityCtxProvider, AFailingInventoryGivesItsOwnErrorAndCountsIt) {
  auto inventory = std::make_shared<TokenInventory>();
  const base::Error failure = base::Error::New("Failed to acquire LifecycleDwixTicket");
  inventory->answer = {"", failure};
  auto provider = NewSecurityCtxProvider(inventory);
  // A second provider shares the counter.
  auto second = NewSecurityCtxProvider(inventory);
  // Read after both providers exist, so that only the two failing calls below can account for the
  // difference.
  const double before = testing::MetricValue(kErrorCount);

  auto [ctx, err] = provider->GetSecurityContext(kCtx, "host-1", "h1", "peldor-admin");
  EXPECT_EQ(err, failure);
  // A failure must not leave even the scheme filled in, or the context could pass for a usable
  // one.
  EXPECT_TRUE(ctx.SchemeID.empty() && ctx.AccessToken.empty());
  EXPECT_EQ(testing::MetricValue(kErrorCount), before + 1);
  EXPECT_EQ(second->GetSecurityContext(kCtx, "host-1", "h1", "peldor-admin").err, failure);
  // One failure came from each provider, so a total of two shows that both add to the same
  // counter.
  EXPECT_EQ(testing::MetricValue(kErrorCount), before + 2);
}

// Answers SAML tokens from a script and remembers the roles asked for.
class SamlHelper final : public inventorytest::FailingApplianceHelper {
 public:
  // Notes the role before answering, so a call that is scripted to fail still leaves its entry in
  // the list.
  base::Result<std::string> GetSltSAMLToken(const base::Context&,
                                            std::string_view roleName) override {
    roles.push_back(std::string(roleName));
    return answer;
  }
  base::Result<std::string> answer;
  std::vector<std::string> roles;
};

TEST(SamlBearerAuthProvider, NeedsAHelper) {
  auto [provider, err] = NewSamlBearerAuthProvider(nullptr);
  EXPECT_EQ(base::ErrorString(err), "empty sltsa helper");
  EXPECT_EQ(provider, nullptr);
}

TEST(SamlBearerAuthProvider, AsksForThePeldorAdminRoleOnEveryCall) {
  auto helper = std::make_shared<SamlHelper>();
  helper->answer = {"<saml:Assertion/>", {}};
  auto [provider, err] = NewSamlBearerAuthProvider(helper);
  ASSERT_FALSE(err);

  auto [ctx, cerr] = provider->GetSecurityContext(kCtx);
  ASSERT_FALSE(cerr);
  EXPECT_EQ(ctx.SchemeID, "com.tuvora.dwix.std.security.saml_bearer_token");
  EXPECT_EQ(ctx.AccessToken, "<saml:Assertion/>");

  // The same provider now meets a failing helper, which shows that the earlier success is not
  // reused.
  const base::Error failure = base::Error::New("no SLT SAML token is obtained from SLTDA");
  helper->answer = {"", failure};
  auto [none, ferr] = provider->GetSecurityContext(kCtx);
  EXPECT_EQ(ferr, failure);
  EXPECT_TRUE(none.SchemeID.empty() && none.AccessToken.empty());
  // Two entries, because the failed call asked as well. The test never passes a role: the provider
  // supplies it.
  EXPECT_EQ(helper->roles, (std::vector<std::string>{"peldor-admin", "peldor-admin"}));
}

TEST(SltSsoSamlAuthProvider, CallsTheSignerFunctionOnEveryCall) {
  // Declared before the provider because the lambda captures it by reference and must not outlive
  // it.
  std::atomic<int> calls = 0;
  auto provider = NewSltSsoSamlAuthProvider([&](const base::Context&) {
    auto signer = std::make_shared<torvane::sts::Signer>();
    // Pre-increment numbers the tokens from 1, so call i of the loop below must yield n="i"; a
    // reused signer would give n="1" twice.
    signer->Token = "<Assertion n=\"" + std::to_string(++calls) + "\"/>";
    return base::Result<std::shared_ptr<torvane::sts::Signer>>{signer, {}};
  });

  for (int i = 1; i <= 2; ++i) {
    auto [ctx, err] = provider->GetSecurityContext(kCtx);
    ASSERT_FALSE(err);
    EXPECT_EQ(ctx.SchemeID, "com.tuvora.dwix.std.security.saml_bearer_token");
    EXPECT_EQ(ctx.AccessToken, "<Assertion n=\"" + std::to_string(i) + "\"/>");
  }
  EXPECT_EQ(calls, 2);
}

TEST(SltSsoSamlAuthProvider, ASignerFailureIsReturnedUnchanged) {
  const base::Error failure = base::Error::New("STS issue request failed");
  auto failing = NewSltSsoSamlAuthProvider([&](const base::Context&) {
    return base::Result<std::shared_ptr<torvane::sts::Signer>>{nullptr, failure};
  });
  auto [ctx, err] = failing->GetSecurityContext(kCtx);
  EXPECT_EQ(err, failure);
  EXPECT_TRUE(ctx.AccessToken.empty());

  // A default Result carries neither signer nor error, so the message expected below comes from
  // the provider itself.
  auto absent = NewSltSsoSamlAuthProvider(
      [](const base::Context&) { return base::Result<std::shared_ptr<torvane::sts::Signer>>{}; });
  EXPECT_EQ(base::ErrorString(absent->GetSecurityContext(kCtx).err), "no holder-of-key signer");
}

TEST(Spauth, ConstructorsRefuseMissingSources) {
  // Here nullptr becomes an empty shared_ptr, and in the next line an empty std::function. The
  // SAML bearer factory is not in this test because it returns an error instead of throwing.
  EXPECT_THROW(NewSecurityCtxProvider(nullptr), base::Panic);
  EXPECT_THROW(NewSltSsoSamlAuthProvider(nullptr), base::Panic);
}

}  // namespace
}  // namespace peldor::statsprovider::spauth
