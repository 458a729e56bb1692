// The host provider against a simulated QBX host over TLS, with tokens from an inventory that
// counts them.
#include "statsprovider/implementation/defaultstatsprovider/defaultstatsprovider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/http/client/client.h"
#include "base/json/parse.h"
#include "base/json/write.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "statsprovider/auth_impl/spauth.h"
#include "statsprovider/errors.h"
#include "statsprovider/implementation/defaultstatsprovider/logger.h"
#include "testing/closed_port.h"
#include "testing/metric_values.h"
#include "testing/qbx_host.h"
#include "testing/qbx_provider_fakes.h"
#include "testing/tls_ca.h"

namespace peldor::statsprovider::implementation::defaultstatsprovider {
namespace {

using testing::QbxAnswer;
using testing::QbxRequest;

constexpr const char* kAdmin = "peldor-admin";
constexpr const char* kTrustedAdmin = "trusted-admin";

// The counter's name in the form under which the metrics registry lists it, needed to read its
// value back.
const std::string kAuthnExpired =
    introspect::RegistryName("statsprovider.default.authn-expired-count");

// A body that does not parse marks the test as failed but does not stop it.
base::json::Value Body(const QbxRequest& request) {
  auto [body, err] = base::json::Parse(request.body);
  EXPECT_FALSE(err) << err.Text();
  return body;
}

// Follows the keys down and returns the value as text. A string comes back without quotes, other
// values as JSON, so the number 5 gives "5". A missing key gives "<missing>" instead of a crash,
// and the failed comparison then shows it.
std::string Member(const base::json::Value& v, std::initializer_list<std::string_view> path) {
  const base::json::Value* at = &v;
  for (std::string_view key : path) {
    at = at->Find(key);
    if (at == nullptr) return "<missing>";
  }
  return at->IsString() ? std::string(at->text()) : base::json::Write(*at);
}

std::string TokenOf(const QbxRequest& r) {
  return Member(Body(r), {"params", "ctx", "securityCtx", "accessToken"});
}
std::string OperationOf(const QbxRequest& r) { return Member(Body(r), {"params", "operationId"}); }

// Each test gets a fresh simulated host, token inventory and fetch counter. Tests script the
// host's refusals, run provider calls and then check the requests the host recorded and the tokens
// the inventory gave out.
class DefaultStatsProviderTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The spec outlives a single test. Without the reset, a spec left by an earlier test would be
    // used and the fetch counts below would be wrong.
    ResetClientProfileCreateSpecForTest();
    testing::QbxHostSpec spec;
    spec.id = "host-1";
    spec.catalogue = testing::QbxCatalogue::Of(
        {{"cpu.usage.HOST", "cpu.usage", testing::QbxLevel::kHost, 1, "PERCENT", 1},
         {"cpu.usage.VM", "cpu.usage", testing::QbxLevel::kVm, 2, "PERCENT", 2}});
    // With the host itself, these two VMs make up the three snapshots that the execute tests
    // expect.
    spec.vms = {{"vm-1", "uuid-1"}, {"vm-2", "uuid-2"}};
    ASSERT_FALSE(hosts_.Add(spec).err);
  }

  Config Settings(bool append = true) {
    base::http::ClientConfig clientConfig;
    base::http::ClientTlsConfig tls;
    tls.roots = base::http::RootsMode::kPem;
    // The client has to trust the test CA, or the TLS handshake with the simulated host would
    // fail.
    tls.roots_pem = ca_.CertPem();
    clientConfig.tls = std::make_shared<base::http::ClientTls>(std::move(tls));
    Config c;
    c.endpointURI = hosts_.StatsUrl("host-1");
    c.apiEndpointURI = hosts_.ApiUrl("host-1");
    c.rsrcID = {pcommon::RsrcTypeHost, "host-1", "moid"};
    c.qbxiName = "127.0.0.1";
    c.invoker = invoker::NewHttpDwixInvoker(base::http::NewClient(std::move(clientConfig)), true);
    // Shared with the fixture, so the tests can count the tokens per role and make fetches fail.
    c.secCtxProvider = spauth::NewSecurityCtxProvider(inventory_);
    // Knows the bridge id "uuid-1" but not "uuid-2", which gives the execute test one id to
    // convert and one to leave.
    c.converter = std::make_shared<testing::MapBridgeConverter>(
        RidToRidMap{{{"VM", "uuid-1", "guid"}, {"VM", "vm-1", "moid"}}});
    c.appendProIDExecResult = append;
    // Captures the fixture to count the fetches, so a provider must not be used after the test
    // ends.
    c.fetchIssuerAliasAndDomainFunc =
        [this](const base::Context&, std::string_view) -> base::Result<IssuerAliasAndDomain> {
      ++fetches_;
      return {{"corp-idp", "example.org"}, {}};
    };
    return c;
  }

  std::shared_ptr<Interface> Provider(bool append = true) {
    return NewDefaultStatsProvider(Settings(append));
  }

  // A query over both counters, created through `provider`.
  QueryID CreateQuery(Interface& provider) {
    // The first entry asks for the host's own value, the second for all VMs through "*": 1 + 2 = 3
    // snapshots per execute.
    CreateSpec spec{600,
                    {{"cpu.usage.HOST", 1, 7, {{"@self", "host-1"}}},
                     {"cpu.usage.VM", 2, 8, {{"@self", "host-1"}, {"vm", "*"}}}}};
    auto [created, err] = provider.CreateQuery(base::Context::Background(), spec);
    EXPECT_FALSE(err) << err.Text();
    return created.Query;
  }

  // Matches the operation alone, not the service: "list" covers counters, queries and client
  // profiles, and "create" covers queries and profiles.
  std::vector<QbxRequest> RequestsFor(std::string_view operation) const {
    std::vector<QbxRequest> out;
    for (QbxRequest& r : hosts_.Requests("host-1")) {
      if (OperationOf(r) == operation) out.push_back(std::move(r));
    }
    return out;
  }

  // Declared before hosts_, which keeps its address; members are destroyed in reverse order, so
  // the CA outlives the hosts.
  testing::TestCa ca_;
  testing::QbxHosts hosts_{{.ca = &ca_}};
  std::shared_ptr<testing::TokenInventory> inventory_ = std::make_shared<testing::TokenInventory>();
  std::atomic<int> fetches_ = 0;
};

// The second call finds the token that the first one stored: two requests, one fetch, and both
// carry token 1.
TEST_F(DefaultStatsProviderTest, FetchesOneTokenBeforeItsFirstCallAndKeepsIt) {
  auto provider = Provider();
  for (int i = 0; i < 2; ++i) {
    auto [list, err] = provider->ListCounters(base::Context::Background(), 0);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(list.Registered.size(), 2u);
  }
  EXPECT_EQ(inventory_->Requests(kAdmin), 1);
  const auto requests = hosts_.Requests("host-1");
  ASSERT_EQ(requests.size(), 2u);
  for (const QbxRequest& r : requests) {
    EXPECT_EQ(r.path, "/stats");
    EXPECT_EQ(TokenOf(r), "peldor-admin-token-1");
    EXPECT_EQ(Member(Body(r), {"params", "ctx", "securityCtx", "schemeId"}),
              "com.tuvora.dwix.std.security.oauth");
  }
}

// Covers both codes that IsTokenRefused accepts. Inventory and metric run on through both rounds,
// so the test compares them with the values from before the execute.
TEST_F(DefaultStatsProviderTest, RefusedTokenIsRenewedForOneRetry) {
  for (const QbxAnswer& refusal : {QbxAnswer::TokenContext(), QbxAnswer::Unauthenticated()}) {
    SCOPED_TRACE(refusal.message_id);
    // Otherwise the second round would also count the two executes of the first.
    hosts_.ClearRequests();
    auto provider = Provider();
    // Creating the query already fetches the provider's first token, so the count taken next rises
    // by the renewal only.
    QueryID query = CreateQuery(*provider);
    const int tokensBefore = inventory_->Requests(kAdmin);
    const double expiredBefore = testing::MetricValue(kAuthnExpired);
    // Tied to "execute" and used up by one request, so the retry gets a normal answer.
    hosts_.Script("host-1", QbxAnswer(refusal).For("execute"));

    auto [result, err] = provider->ExecuteQuery(base::Context::Background(), query);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(result.Query, query);
    EXPECT_EQ(result.Snapshots.size(), 3u);  // the host and its two VMs
    EXPECT_EQ(inventory_->Requests(kAdmin), tokensBefore + 1);
    EXPECT_EQ(testing::MetricValue(kAuthnExpired), expiredBefore + 1);
    const auto executes = RequestsFor("execute");
    ASSERT_EQ(executes.size(), 2u);
    // Equal tokens would mean that the retry was sent with the refused one.
    EXPECT_NE(TokenOf(executes[0]), TokenOf(executes[1]));
  }
}

// The two answers are not tied to an operation and meet the next two requests: fetch 1, refused,
// fetch 2, refused. The second refusal goes back to the caller with no third send.
TEST_F(DefaultStatsProviderTest, TokenRefusedTwiceReturnsTheRetrysError) {
  auto provider = Provider();
  hosts_.Script("host-1", QbxAnswer::TokenContext());
  hosts_.Script("host-1", QbxAnswer::TokenContext());
  auto [list, err] = provider->ListCounters(base::Context::Background(), 0);
  ASSERT_TRUE(err);
  EXPECT_TRUE(IsSystemicError(err, QbxTokenContext)) << err.Text();
  EXPECT_EQ(hosts_.Requests("host-1").size(), 2u);
  EXPECT_EQ(inventory_->Requests(kAdmin), 2);
}

// With no token to send, the call ends before the invoker is reached. The error carries the
// host-style code and the fetch's own text, and the log names the host.
TEST_F(DefaultStatsProviderTest, FailedTokenFetchSendsNothingAndLogsNoToken) {
  plogger::LogCapture log(Loggers());
  inventory_->FailWith("ticket service down");
  auto provider = Provider();
  auto [list, err] = provider->ListCounters(base::Context::Background(), 0);
  ASSERT_TRUE(err);
  const StatsProviderError* spErr = err.As<StatsProviderError>();
  ASSERT_NE(spErr, nullptr);
  EXPECT_EQ(spErr->ErrorCode, "com.tuvora.dwix.std.errors.Unauthenticated");
  EXPECT_EQ(spErr->ErrMsg, "ticket service down");
  EXPECT_TRUE(hosts_.Requests("host-1").empty());
  EXPECT_NE(log.Text().find("Error getting host token"), std::string::npos);
  EXPECT_NE(log.Text().find("host-1"), std::string::npos);
}

// Of three calls the first succeeds, the second is refused and cannot renew, the third succeeds
// with token 1. That makes three requests, since a failed renewal sends no retry.
TEST_F(DefaultStatsProviderTest, FailedRenewalKeepsTheOldToken) {
  plogger::LogCapture log(Loggers());
  auto provider = Provider();
  ASSERT_FALSE(provider->ListCounters(base::Context::Background(), 0).err);
  inventory_->FailWith("ticket service down");
  hosts_.Script("host-1", QbxAnswer::TokenContext());
  auto [list, err] = provider->ListCounters(base::Context::Background(), 0);
  // This is the error built from the failed fetch; the host's own refusal had the token-context
  // code.
  EXPECT_TRUE(IsSystemicError(err, DwixUnauthenticated)) << err.Text();
  // Needs no fetch, because the failed renewal left the stored token in place.
  EXPECT_FALSE(provider->ListCounters(base::Context::Background(), 0).err);
  const auto requests = hosts_.Requests("host-1");
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(TokenOf(requests.back()), "peldor-admin-token-1");
  // Looks for the common start of the role's tokens, so a logged token of any number would be
  // found.
  EXPECT_EQ(log.Text().find("peldor-admin-token"), std::string::npos) << log.Text();
}

// Eight threads with five executes each make 40 requests, and the one scripted refusal adds a
// retry: 41. Only one caller meets the refusal, so the inventory counts two tokens, one from
// creating the query and one from the renewal.
TEST_F(DefaultStatsProviderTest, ConcurrentCallsShareOneTokenReplacement) {
  auto provider = Provider();
  QueryID query = CreateQuery(*provider);
  hosts_.Script("host-1", QbxAnswer::TokenContext().For("execute"));
  std::vector<std::thread> callers;
  // Counted in an atomic by the threads and checked after the join.
  std::atomic<int> failures = 0;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      for (int j = 0; j < 5; ++j) {
        if (provider->ExecuteQuery(base::Context::Background(), query).err) ++failures;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(RequestsFor("execute").size(), 41u);
  EXPECT_EQ(inventory_->Requests(kAdmin), 2);
}

TEST_F(DefaultStatsProviderTest, IsAvailableAsksForNoChangesAndReportsTransportFailures) {
  auto provider = Provider();
  auto [up, err] = provider->IsAvailable(base::Context::Background());
  EXPECT_TRUE(up);
  EXPECT_FALSE(err) << err.Text();
  const auto requests = hosts_.Requests("host-1");
  ASSERT_EQ(requests.size(), 1u);
  // Member writes the number out as JSON, which shows that the full 64-bit value reaches the host
  // without rounding.
  EXPECT_EQ(Member(Body(requests[0]), {"params", "input", "STRUCTURE", "operation-input", "since"}),
            "9223372036854775807");
  EXPECT_EQ(Member(Body(requests[0]), {"params", "serviceId"}),
            "com.tuvora.stats.provider.counters");

  Config closed = Settings();
  // Nothing listens on this port, so the connection fails. That is no refusal of a token, and the
  // error comes back from the first attempt.
  closed.endpointURI =
      "https://127.0.0.1:" + std::to_string(testing::ClosedLoopbackPort()) + "/stats";
  auto [down, downErr] = NewDefaultStatsProvider(closed)->IsAvailable(base::Context::Background());
  EXPECT_FALSE(down);
  EXPECT_TRUE(IsSystemicError(downErr, HttpTransportLayerError)) << downErr.Text();
}

TEST_F(DefaultStatsProviderTest, UnsupportedOperationsSendNothing) {
  auto provider = Provider();
  auto [stream, streamErr] =
      provider->GetStream(base::Context::Background(), nullptr, StreamSpec{});
  EXPECT_EQ(streamErr.Text(), "Error: Not implemented");
  EXPECT_EQ(provider->UpdateQuery(base::Context::Background(), "query-1", UpdateSpec{}).Text(),
            "Error: Not implemented");
  EXPECT_TRUE(hosts_.Requests("host-1").empty());
  // Not even a token is fetched, so these operations end before invokeWithRetry.
  EXPECT_EQ(inventory_->Requests(kAdmin), 0);
  auto [pooled, pooledErr] = provider->IsNetworkLayerPooled();
  EXPECT_TRUE(pooled);
  EXPECT_FALSE(pooledErr);
}

// Runs one query through get, list and delete. The order matters: the delete comes last because
// the checks before it need the query.
TEST_F(DefaultStatsProviderTest, QueryLifecycleWithNullDeleteOutput) {
  auto provider = Provider();
  QueryID query = CreateQuery(*provider);
  auto [info, getErr] = provider->GetQuery(base::Context::Background(), query);
  ASSERT_FALSE(getErr) << getErr.Text();
  EXPECT_EQ(info.Instances.size(), 2u);
  auto [queries, listErr] = provider->ListQueries(base::Context::Background());
  ASSERT_FALSE(listErr) << listErr.Text();
  EXPECT_EQ(queries, std::vector<QueryID>{query});
  // The host answers {"output":null}; an answer without "output" is a success too.
  EXPECT_FALSE(provider->DeleteQuery(base::Context::Background(), query));
  // The query is already gone, so the scripted body answers this second delete; what counts is
  // that a result without "output" is no error.
  hosts_.Script("host-1", QbxAnswer::Body(R"({"jsonrpc":"2.0","id":"Peldor1.0","result":{}})"));
  EXPECT_FALSE(provider->DeleteQuery(base::Context::Background(), query));
  EXPECT_TRUE(hosts_.Queries("host-1").empty());
}

// Runs once with and once without the provider's own level, while the conversion of the VM ids is
// expected in both cases.
TEST_F(DefaultStatsProviderTest, ExecuteResultsAreRewrittenForTheService) {
  for (bool append : {true, false}) {
    SCOPED_TRACE(append);
    auto provider = Provider(append);
    QueryID query = CreateQuery(*provider);
    auto [result, err] = provider->ExecuteQuery(base::Context::Background(), query);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(result.Snapshots.size(), 3u);
    for (const Snapshot& s : result.Snapshots) {
      // The added level has to be the last one, as the checks below read back(); the empty test
      // keeps back() valid when no level is there.
      const bool ends_with_self = !s.Resource.empty() && s.Resource.back().Key == "@self";
      EXPECT_EQ(ends_with_self, append);
      if (append) {
        EXPECT_EQ(s.Resource.back().Type, pcommon::RsrcTypeHost);
        EXPECT_EQ(s.Resource.back().IDValue, "host-1");
        EXPECT_EQ(s.Resource.back().Scheme, "moid");
      }
    }
    // The first VM's bridge id is known to the converter; the second's is not.
    EXPECT_EQ(result.Snapshots[1].Resource.front().IDValue, "vm-1");
    EXPECT_EQ(result.Snapshots[1].Resource.front().Scheme, "moid");
    EXPECT_EQ(result.Snapshots[2].Resource.front().IDValue, "uuid-2");
    EXPECT_EQ(result.Snapshots[2].Resource.front().Scheme, "guid");
  }
}

// Follows the whole set-up: list with token 1 is refused, a trusted-admin token is fetched, the
// profile is created, token 2 is fetched and the list is sent again. Hence two tokens of one role
// and one of the other.
TEST_F(DefaultStatsProviderTest, UnauthorizedRegistersTheClientProfileThenRetries) {
  auto provider = Provider();
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  auto [list, err] = provider->ListCounters(base::Context::Background(), 0);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(list.Registered.size(), 2u);
  EXPECT_EQ(inventory_->Requests(kTrustedAdmin), 1);
  EXPECT_EQ(inventory_->Requests(kAdmin), 2);
  EXPECT_EQ(fetches_, 1);

  const auto creates = RequestsFor("create");
  ASSERT_EQ(creates.size(), 1u);
  // The profile call has to go to the general endpoint with the admin token, not to "/stats" with
  // the provider's own.
  EXPECT_EQ(creates[0].path, "/api");
  EXPECT_EQ(TokenOf(creates[0]), "trusted-admin-token-1");
  const auto profiles = hosts_.ClientProfiles("host-1");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].external_group_name, "PeldorGroup");
  EXPECT_EQ(profiles[0].domain, "example.org");
  EXPECT_EQ(profiles[0].issuer_alias, "corp-idp");
  ASSERT_EQ(profiles[0].grants.size(), 1u);
  EXPECT_EQ(profiles[0].grants[0].resource_type, "ENTITLEMENT");
  EXPECT_EQ(profiles[0].grants[0].entitlement, "OBSERVABILITY");
  // Both are counter lists: a create that succeeds needs no list of profiles.
  const auto lists = RequestsFor("list");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(TokenOf(lists[1]), "peldor-admin-token-2");
}

// Two profiles match the filter, so the create meets AlreadyExists and the update has to choose.
// The first listed one gets the new grant, the second keeps "NONE".
TEST_F(DefaultStatsProviderTest, ExistingProfileUpdatesOnlyTheFirstListed) {
  testing::QbxClientProfile existing{.external_group_name = "PeldorGroup",
                                     .domain = "example.org",
                                     .issuer_alias = "corp-idp",
                                     .grants = {{"ENTITLEMENT", "NONE"}}};
  const std::string first = hosts_.AddClientProfile("host-1", existing);
  const std::string second = hosts_.AddClientProfile("host-1", existing);
  auto provider = Provider();
  // Used up by the counter list, so the later profile list, which has the same operation name,
  // gets a normal answer.
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  ASSERT_FALSE(provider->ListCounters(base::Context::Background(), 0).err);

  const auto updates = RequestsFor("update");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(
      Member(Body(updates[0]), {"params", "input", "STRUCTURE", "operation-input", "profile"}),
      first);
  for (const auto& p : hosts_.ClientProfiles("host-1")) {
    ASSERT_EQ(p.grants.size(), 1u);
    EXPECT_EQ(p.grants[0].entitlement, p.id == first ? "OBSERVABILITY" : "NONE") << p.id;
  }
  // The refused create must not have added a third profile.
  EXPECT_EQ(hosts_.ClientProfiles("host-1").size(), 2u);
  EXPECT_NE(first, second);
}

// The host holds no profile, so the scripted AlreadyExists contradicts the empty list that
// follows. The set-up then stops before the update and its error becomes the call's.
TEST_F(DefaultStatsProviderTest, ExistingProfileThatIsNotListedFailsTheCall) {
  auto provider = Provider();
  // Names the service as well, because the profile list shares the operation name "list".
  hosts_.Script("host-1",
                QbxAnswer::Unauthorized().For("list", "com.tuvora.stats.provider.counters"));
  hosts_.Script("host-1", QbxAnswer::AlreadyExists().For("create"));
  auto [list, err] = provider->ListCounters(base::Context::Background(), 0);
  EXPECT_EQ(err.Text(),
            "AlreadyExists error found on create, but list API returned no client profiles");
  EXPECT_TRUE(RequestsFor("update").empty());
}

// The first create is refused for its token, so a second admin token is fetched and the create is
// sent again. Only that retry stores a profile.
TEST_F(DefaultStatsProviderTest, ExpiredAdminTokenIsRenewedForTheProfileCall) {
  auto provider = Provider();
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  hosts_.Script("host-1", QbxAnswer::TokenContext().For("create"));
  ASSERT_FALSE(provider->ListCounters(base::Context::Background(), 0).err);
  EXPECT_EQ(inventory_->Requests(kTrustedAdmin), 2);
  const auto creates = RequestsFor("create");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(TokenOf(creates[1]), "trusted-admin-token-2");
  EXPECT_EQ(hosts_.ClientProfiles("host-1").size(), 1u);
}

// Three refused calls, two fetches: the first fetch fails, the second builds the spec, and the
// third call uses the stored one.
TEST_F(DefaultStatsProviderTest, CreateSpecIsBuiltOnceAndAFailedFetchIsRetried) {
  Config failing = Settings();
  std::atomic<int> attempts = 0;
  failing.fetchIssuerAliasAndDomainFunc =
      [&](const base::Context&, std::string_view role) -> base::Result<IssuerAliasAndDomain> {
    EXPECT_EQ(role, "peldor-admin");
    if (++attempts == 1) return {{}, base::Error::New("no SAML token")};
    return {{"corp-idp", "example.org"}, {}};
  };
  auto provider = NewDefaultStatsProvider(failing);
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  EXPECT_EQ(provider->ListCounters(base::Context::Background(), 0).err.Text(), "no SAML token");
  // The spec is needed before the create, so a failed fetch leaves the host's profiles untouched.
  EXPECT_TRUE(RequestsFor("create").empty());

  // The first round creates the profile. In the second the profile exists, so the set-up goes
  // through list and update, still with the stored spec.
  for (int i = 0; i < 2; ++i) {
    hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
    EXPECT_FALSE(provider->ListCounters(base::Context::Background(), 0).err);
  }
  EXPECT_EQ(attempts, 2);
}

}  // namespace
}  // namespace peldor::statsprovider::implementation::defaultstatsprovider
