// The host factory: its construction in both environments, the providers it makes for host
// records and ids, and those providers against simulated QBX hosts over TLS.
#include "statsprovider/factory/qbx_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/panic.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "propool/propool.h"
#include "statsprovider/errors.h"
#include "statsprovider/factory/logger.h"
#include "statsprovider/factory/pooled_http_client.h"
#include "statsprovider/factory/saml_token.h"
#include "statsprovider/implementation/defaultstatsprovider/defaultstatsprovider.h"
#include "testing/eventually.h"
#include "testing/json_member.h"
#include "testing/metric_values.h"
#include "testing/qbx_host.h"
#include "testing/qbx_provider_fakes.h"
#include "testing/tls_ca.h"

namespace peldor::statsprovider::factory {
namespace {

using testing::Eventually;
using testing::QbxAnswer;

constexpr const char* kAgentPlatform = "OrlakAgentPlatform";
constexpr const char* kSaml =
    R"(<saml2:Assertion xmlns:saml2="urn:oasis:names:tc:SAML:2.0:assertion" ID="_a1" )"
    R"(Version="2.0"><saml2:Issuer>corp-idp</saml2:Issuer><saml2:Subject>)"
    R"(<saml2:NameID Format="urn:oasis:names:tc:SAML:1.1:nameid-format:unspecified">)"
    R"(svc@x@example.org</saml2:NameID></saml2:Subject></saml2:Assertion>)";

// Runs `f`, which must raise a panic with `text`; false when it did not.
template <class F>
::testing::AssertionResult PanicsWith(F f, const std::string& text) {
  // Only base::Panic is caught, so an exception of another type passes through and fails the test
  // in its own way. The whole text is compared, and a panic with different wording is reported
  // with what it said.
  try {
    f();
  } catch (const base::Panic& p) {
    if (p.Text() == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "panic \"" << p.Text() << "\"";
  }
  return ::testing::AssertionFailure() << "no panic";
}

class QbxFactoryTest : public ::testing::Test {
 public:
  // The client-profile spec is reset by a free function because it outlives fixture and factory.
  // Without the reset a test could find the identity an earlier test fetched, and counts such as
  // SamlRequests() would depend on the order of the tests.
  void SetUp() override {
    implementation::defaultstatsprovider::ResetClientProfileCreateSpecForTest();
    AddHost("host-1");
  }

  void AddHost(const std::string& id) {
    testing::QbxHostSpec spec;
    spec.id = id;
    spec.catalogue = testing::QbxCatalogue::Of(
        {{"cpu.usage.HOST", "cpu.usage", testing::QbxLevel::kHost, 1, "PERCENT", 1}});
    // A fatal assertion in a helper returns only from the helper, not from the test that called
    // it.
    ASSERT_FALSE(hosts_.Add(spec).err);
  }

  // Address and port are asked of the simulated host, so `id` must have been added with AddHost
  // first. The inventory is not told of the record; a test that needs a lookup by id has to Put
  // it.
  std::shared_ptr<const slthelper::Host> HostRecord(const std::string& id) const {
    slthelper::Host host;
    host.IdValue = id;
    host.DNSName = hosts_.Address(id);
    host.Port = std::to_string(hosts_.Port(id));
    return std::make_shared<const slthelper::Host>(host);
  }

  // helper_ is passed in both environments, so a test outside the agent platform can prove that it
  // was not asked. The roots given here count only outside that platform; inside it they come from
  // helper_, which offers the same test authority.
  std::shared_ptr<ProxyFactory> Factory(const std::string& env = "") {
    return NewQbxStatsProviderFactory(inventory_, converter_, env, helper_,
                                      {.trustedRootCAs = {ca_.CertPem()}});
  }

  // Several tests pass a temporary factory, whose last reference on the caller's side goes at the
  // end of that statement, so the provider has to work without it. The check is an EXPECT because
  // gtest's fatal assertions cannot be used in a function that returns a value.
  std::shared_ptr<Interface> Provider(ProxyFactory& factory, const std::string& id = "host-1") {
    auto [provider, err] = factory.ByObj(base::Context::Background(), HostRecord(id));
    EXPECT_FALSE(err) << err.Text();
    return provider;
  }

  // Client profiles are registered through "/api", while counter and query calls go elsewhere, so
  // an empty result means that no registration reached the host.
  std::vector<testing::QbxRequest> ApiRequests(const std::string& host) const {
    std::vector<testing::QbxRequest> out;
    for (auto& r : hosts_.Requests(host)) {
      if (r.path == "/api") out.push_back(r);
    }
    return out;
  }

  // The order of these members matters: hosts_ takes the address of ca_ and helper_ copies its
  // certificate, so ca_ has to be built before both and, as destruction runs in reverse, outlives
  // them.
  testing::TestCa ca_;
  testing::QbxHosts hosts_{{.ca = &ca_}};
  std::shared_ptr<testing::TokenInventory> inventory_ = std::make_shared<testing::TokenInventory>();
  std::shared_ptr<testing::MapBridgeConverter> converter_ =
      std::make_shared<testing::MapBridgeConverter>();
  std::shared_ptr<testing::ScriptedApplianceHelper> helper_ =
      std::make_shared<testing::ScriptedApplianceHelper>(std::vector<std::string>{ca_.CertPem()},
                                                         kSaml);
};

TEST_F(QbxFactoryTest, AgentPlatformRegistersTheProfileOfTheSamlIdentity) {
  auto factory = Factory(kAgentPlatform);
  EXPECT_EQ(factory->RsrcType(), pcommon::RsrcTypeHost);
  auto provider = Provider(*factory);
  // The refusal is used up by one "list" call. The provider then registers its profile and lists
  // again, which is why the caller sees a success.
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  auto [list, err] = provider->ListCounters(base::Context::Background(), 0);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(list.Registered.size(), 1u);

  // Without a refusal one peldor-admin token is enough, as the pooled test below shows; the second
  // one here follows from the refused call. The trusted-admin token is the extra one that the
  // profile set-up asks for.
  EXPECT_EQ(inventory_->Requests("trusted-admin"), 1);
  EXPECT_EQ(inventory_->Requests("peldor-admin"), 2);
  const auto api = ApiRequests("host-1");
  ASSERT_EQ(api.size(), 1u);
  // The path leads through the JSON-RPC envelope down to the create spec. The comparison is
  // textual, so the order of the members counts as well as their values; "example.org" and
  // "corp-idp" are what the factory read from kSaml.
  const std::string spec = testing::JsonMember(
      api[0].body, {"params", "input", "STRUCTURE", "operation-input", "spec", "STRUCTURE",
                    "com.tuvora.qbx.authentication.client_profiles.create_spec"});
  EXPECT_EQ(spec, R"({"external_group_name":{"OPTIONAL":"PeldorGroup"},"grants":[{"STRUCTURE":{)"
                  R"("com.tuvora.qbx.authentication.client_profiles.access_grant":{)"
                  R"("resource_type":"ENTITLEMENT","entitlement":{"OPTIONAL":"OBSERVABILITY"}}}}],)"
                  R"("domain":{"OPTIONAL":"example.org"},"issuer_alias":{"OPTIONAL":"corp-idp"}})");
}

TEST_F(QbxFactoryTest, OnlyTheApplianceAddsTheProvidersOwnEntry) {
  for (const std::string env : {"", kAgentPlatform}) {
    SCOPED_TRACE(env);
    auto provider = Provider(*Factory(env));
    CreateSpec spec{600, {{"cpu.usage.HOST", 1, 7, {{"@self", "host-1"}}}}};
    auto [created, createErr] = provider->CreateQuery(base::Context::Background(), spec);
    ASSERT_FALSE(createErr) << createErr.Text();
    auto [result, err] = provider->ExecuteQuery(base::Context::Background(), created.Query);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(result.Snapshots.size(), 1u);
    const ResourceAddr& address = result.Snapshots[0].Resource;
    // With the empty environment the snapshot's address has one entry, "@self" with the host's id.
    // In the agent platform the same query against the same host yields an address with no
    // entries.
    if (env.empty()) {
      ASSERT_EQ(address.size(), 1u);
      EXPECT_EQ(address[0].Key, "@self");
      EXPECT_EQ(address[0].IDValue, "host-1");
    } else {
      EXPECT_TRUE(address.empty());
    }
  }
}

// The identity is shared by all providers of the factory, but the profile belongs to a host: two
// refused hosts lead to one SAML request and two registrations. The counts hold whether the
// threads overlap or run one after the other, since a fetched identity is kept.
TEST_F(QbxFactoryTest, HostsFailingTogetherFetchTheIdentityOnce) {
  AddHost("host-2");
  auto factory = Factory(kAgentPlatform);
  std::vector<std::thread> callers;
  std::atomic<int> failures = 0;
  for (const char* id : {"host-1", "host-2"}) {
    // The refusal is scripted before the thread starts, so the first list call is sure to meet it.
    hosts_.Script(id, QbxAnswer::Unauthorized().For("list"));
    // `id` is captured by value because the loop variable changes while the thread runs; the rest
    // is captured by reference and lives until after the joins.
    callers.emplace_back([&, id] {
      if (Provider(*factory, id)->ListCounters(base::Context::Background(), 0).err) ++failures;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(helper_->SamlRequests(), 1);
  EXPECT_EQ(hosts_.ClientProfiles("host-1").size(), 1u);
  EXPECT_EQ(hosts_.ClientProfiles("host-2").size(), 1u);
}

// A failed fetch must not be remembered as the identity. Its error reaches the caller of
// ListCounters unchanged, and nothing is posted to the host because the spec cannot be built
// without the identity.
TEST_F(QbxFactoryTest, FailedIdentityFetchIsRetriedByTheNextSetUp) {
  auto provider = Provider(*Factory(kAgentPlatform));
  helper_->FailSaml(1);
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  EXPECT_EQ(provider->ListCounters(base::Context::Background(), 0).err.Text(),
            "SAML token service unavailable");
  EXPECT_TRUE(ApiRequests("host-1").empty());
  // The first refusal has been used up, so a second one is needed to send the provider into the
  // set-up again. That run fetches anew, which makes two SAML requests in total, and registers the
  // single profile.
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  EXPECT_FALSE(provider->ListCounters(base::Context::Background(), 0).err);
  EXPECT_EQ(helper_->SamlRequests(), 2);
  EXPECT_EQ(hosts_.ClientProfiles("host-1").size(), 1u);
}

TEST_F(QbxFactoryTest, OutsideTheAgentPlatformNoProfileIsRegistered) {
  auto provider = Provider(*Factory());
  hosts_.Script("host-1", QbxAnswer::Unauthorized().For("list"));
  EXPECT_EQ(provider->ListCounters(base::Context::Background(), 0).err.Text(),
            "Application only supports this call in OAP Environment");
  // The set-up gets as far as asking the inventory for the trusted-admin token, but no
  // registration reaches the host, and the helper is left alone although the factory was given
  // one.
  EXPECT_EQ(inventory_->Requests("trusted-admin"), 1);
  EXPECT_TRUE(ApiRequests("host-1").empty());
  EXPECT_EQ(helper_->SamlRequests(), 0);
}

TEST_F(QbxFactoryTest, ByRsrcIdLooksTheHostUp) {
  // The capture has to exist before the lookup, since the miss is both returned and logged at
  // error level by the factory's loggers.
  plogger::LogCapture log(Loggers());
  auto factory = Factory();
  auto [missing, err] =
      factory->ByRsrcId(base::Context::Background(), {pcommon::RsrcTypeHost, "host-77", "moid"});
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(err.Text(), ":Host Not Found:Failed to find host in inventory: host-77");
  EXPECT_TRUE(IsSystemicError(err, HostNotFound));
  EXPECT_NE(log.Text().find(":Host Not Found:Failed to find host in inventory: host-77"),
            std::string::npos);
  EXPECT_NE(log.Text().find("ERROR"), std::string::npos) << log.Text();

  // The simulated host has been running since SetUp, but the inventory did not know it; only this
  // Put lets the lookup by id succeed. IsAvailable then proves that the provider was built from
  // the record's address and port.
  inventory_->Put(*HostRecord("host-1"));
  auto [found, foundErr] =
      factory->ByRsrcId(base::Context::Background(), {pcommon::RsrcTypeHost, "host-1", "moid"});
  ASSERT_FALSE(foundErr) << foundErr.Text();
  auto [up, upErr] = found->IsAvailable(base::Context::Background());
  EXPECT_TRUE(up) << upErr.Text();
}

TEST_F(QbxFactoryTest, WrongObjectsArePanics) {
  auto factory = Factory();
  const auto ctx = base::Context::Background();
  EXPECT_TRUE(PanicsWith(
      [&] {
        std::ignore = factory->ByRsrcId(ctx, {"VM", "vm-1", "moid"});
      },
      "Error: Bad parameters: Resource type should be HOST"));
  // Both a record of another type and a value that is no record at all must end in the same panic,
  // so ByObj has to tell the held type at run time.
  const std::string notAHost = "Error: Bad parameters: Passed obj should be of type slthelper.Host";
  EXPECT_TRUE(PanicsWith(
      [&] { std::ignore = factory->ByObj(ctx, std::make_shared<const slthelper::Obs>()); },
      notAHost));
  EXPECT_TRUE(PanicsWith([&] { std::ignore = factory->ByObj(ctx, Attributes()); }, notAHost));
}

// The URLs are read from the log that the factory writes while making a provider. No request is
// sent, so the names need not exist.
TEST_F(QbxFactoryTest, ProviderUrlsFollowTheHostRecord) {
  struct Case {
    std::string name, port, stats, api;
  };
  const Case cases[] = {
      {"h1", "", "https://h1/stats", "https://h1/api"},
      {"fd00::5", "8443", "https://[fd00::5]:8443/stats", "https://[fd00::5]:8443/api"},
  };
  auto factory = Factory();
  for (const Case& c : cases) {
    // A capture per case keeps the URLs of one case from satisfying the search of the next.
    plogger::LogCapture log(Loggers());
    slthelper::Host host;
    host.IdValue = "host-9";
    host.DNSName = c.name;
    host.Port = c.port;
    auto [provider, err] =
        factory->ByObj(base::Context::Background(), std::make_shared<const slthelper::Host>(host));
    ASSERT_FALSE(err) << err.Text();
    EXPECT_NE(log.Text().find(c.stats), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(c.api), std::string::npos) << log.Text();
  }
  slthelper::Host bad;
  bad.IdValue = "host-9";
  // A space cannot stand in a host name, so no URL can be formed; the caller gets an error and a
  // null provider, not a panic.
  bad.DNSName = "bad host";
  auto [provider, err] =
      factory->ByObj(base::Context::Background(), std::make_shared<const slthelper::Host>(bad));
  EXPECT_EQ(provider, nullptr);
  EXPECT_TRUE(IsSystemicError(err, InvalidURL)) << err.Text();
}

TEST_F(QbxFactoryTest, ConstructionStopsWithoutItsParts) {
  // Each call leaves out one part and supplies the others, so the panic can only come from the
  // missing one.
  EXPECT_TRUE(PanicsWith([&] { NewQbxStatsProviderFactory(nullptr, converter_, "", helper_); },
                         "Error: Bad parameters"));
  EXPECT_TRUE(PanicsWith([&] { NewQbxStatsProviderFactory(inventory_, nullptr, "", helper_); },
                         "Error: Bad parameters"));
  EXPECT_TRUE(PanicsWith(
      [&] { NewQbxStatsProviderFactory(inventory_, converter_, kAgentPlatform, nullptr); },
      "sltsaHelper is unexpectedly nil. hostProxyFactory cannot initialize without it"));
  // The helper may be null here because only the agent platform takes its roots and identity from
  // it.
  EXPECT_NE(NewQbxStatsProviderFactory(inventory_, converter_, "", nullptr), nullptr);

  // This helper exists and delivers its roots, so construction gets past both earlier checks and
  // stops only when the client is made from text that is not PEM.
  auto notPem = std::make_shared<testing::ScriptedApplianceHelper>(
      std::vector<std::string>{"not pem"}, kSaml);
  EXPECT_TRUE(PanicsWith(
      [&] { NewQbxStatsProviderFactory(inventory_, converter_, kAgentPlatform, notPem); },
      "Could not create connection pool for QBXi hosts"));
}

TEST_F(QbxFactoryTest, IdleConnectionsFollowTheOpenFileLimit) {
  // 65 % of 4096 is 2662.4, cut to 2662, and 65 % of 1 is cut to 0. The largest limit, which
  // stands for an unlimited process, would not fit an int and is held at INT_MAX.
  EXPECT_EQ(qbxMaxIdleConns(4096), 2662);
  EXPECT_EQ(qbxMaxIdleConns(1), 0);
  EXPECT_EQ(qbxMaxIdleConns(UINT64_MAX), INT_MAX);

  plogger::LogCapture log(Loggers());
  NewQbxStatsProviderFactory(inventory_, converter_, "", nullptr,
                             {.openFileLimit = [] { return std::uint64_t{4096}; }});
  EXPECT_NE(log.Text().find("MaxIdleConnections for stats provider"), std::string::npos);
  EXPECT_NE(log.Text().find("2662"), std::string::npos) << log.Text();
  // An open-file limit of 1 leaves no idle connection after rounding down, and the constructor
  // panics instead of building a client with zero.
  EXPECT_TRUE(PanicsWith(
      [&] {
        NewQbxStatsProviderFactory(inventory_, converter_, "", nullptr,
                                   {.openFileLimit = [] { return std::uint64_t{1}; }});
      },
      "MaxIdleConns is zero in statsprovider"));
}

TEST_F(QbxFactoryTest, PooledClientRefusesBadSettings) {
  EXPECT_EQ(newCustomNetworkLayerPooledHTTPClient(nullptr, {}).err.Text(), "empty http config");
  httpClientConfig settings{.maxIdleConns = 4, .maxIdleConnsPerHost = 1, .maxConnsPerHost = 2};
  // One unreadable root refuses the whole client, even beside a good one, so a damaged entry is
  // not silently skipped.
  EXPECT_EQ(newCustomNetworkLayerPooledHTTPClient(&settings, {ca_.CertPem(), "garbage"}).err.Text(),
            "invalid trusted root CA");
  auto [client, err] = newCustomNetworkLayerPooledHTTPClient(&settings, {ca_.CertPem()});
  ASSERT_FALSE(err);
  EXPECT_EQ(client->Config().max_idle_conns, 4);
  EXPECT_EQ(client->Config().max_idle_conns_per_host, 1);
  EXPECT_EQ(client->Config().max_conns_per_host, 2);
}

TEST_F(QbxFactoryTest, HostsOfAnotherAuthorityAreRefused) {
  // The host's certificate is signed by ca_, while this factory trusts only `other`. The TLS
  // handshake therefore fails, and the failure is reported as a transport error and not as an
  // answer of the host.
  testing::TestCa other("another ca");
  auto factory = NewQbxStatsProviderFactory(inventory_, converter_, "", nullptr,
                                            {.trustedRootCAs = {other.CertPem()}});
  auto [up, err] = Provider(*factory)->IsAvailable(base::Context::Background());
  EXPECT_FALSE(up);
  EXPECT_TRUE(IsSystemicError(err, HttpTransportLayerError)) << err.Text();
}

// The burst opens up to ten connections; once it is over at most one stays open (none when the
// burst's last calls needed the idle one's place).
TEST_F(QbxFactoryTest, PooledCallsShareOneProviderAndTenConnections) {
  propool::Configuration config;
  config.Factories = {Factory()};
  config.Policy = "free-for-all";
  auto [pool, startErr] = propool::Start(base::Context::Background(), config);
  ASSERT_FALSE(startErr) << startErr.Text();
  const pcommon::RsrcId rid{pcommon::RsrcTypeHost, "host-1", "moid"};
  // This fabricates the one provider that every later call is meant to share; CreateQuery and the
  // threads below all go through the same proxy.
  auto [proxy, err] = pool->GetByObj(rid, HostRecord("host-1"), propool::usage::SamplingManager);
  ASSERT_FALSE(err) << err.Text();
  CreateSpec spec{600, {{"cpu.usage.HOST", 1, 7, {{"@self", "host-1"}}}}};
  auto [created, createErr] = proxy->CreateQuery(base::Context::Background(), spec);
  ASSERT_FALSE(createErr) << createErr.Text();

  const std::string fabricated = introspect::RegistryName("propool.fabricated");
  // The metric lives in a process-wide registry and may already count providers of other tests, so
  // the test compares two readings. The first is taken after GetByObj, so only a provider made
  // during the burst would change it.
  const double before = testing::MetricValue(fabricated);
  std::vector<std::thread> callers;
  std::atomic<int> failures = 0;
  // Sixteen threads make 160 calls. That is more callers than the ten connections allowed, so a
  // peak of at most ten requests shows that the client makes the others wait.
  for (int i = 0; i < 16; ++i) {
    callers.emplace_back([&] {
      for (int j = 0; j < 10; ++j) {
        if (proxy->ExecuteQuery(base::Context::Background(), created.Query).err) ++failures;
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(testing::MetricValue(fabricated), before);
  EXPECT_LE(hosts_.PeakRequests("host-1"), 10);
  // Surplus connections are closed after the last answers have come back, and the host notices a
  // little later, so the count is polled rather than read once.
  EXPECT_TRUE(Eventually([&] { return hosts_.OpenConnections("host-1") <= 1; }))
      << hosts_.OpenConnections("host-1") << " connections open";
  // The CreateQuery call and the 160 executions all used one peldor-admin token, so the token is
  // kept between calls.
  EXPECT_EQ(inventory_->Requests("peldor-admin"), 1);
}

TEST(SamlTokenTest, IssuerAndNameIdAreReadByLocalName) {
  struct Case {
    const char* xml;
    const char* issuer;
    const char* nameId;
  };
  // The cases cover one prefix throughout, no prefix, and different prefixes within one token. In
  // the last case both elements are absent, which gives empty strings and no error.
  const Case cases[] = {
      {kSaml, "corp-idp", "svc@x@example.org"},
      {R"(<Assertion><Issuer>idp</Issuer><Subject><NameID>a@b</NameID></Subject></Assertion>)",
       "idp", "a@b"},
      {R"(<a:Assertion xmlns:a="urn:x" xmlns:b="urn:y"><b:Issuer>i</b:Issuer>)"
       R"(<a:Subject><b:NameID>plain</b:NameID></a:Subject></a:Assertion>)",
       "i", "plain"},
      {R"(<Assertion><Subject/></Assertion>)", "", ""},
  };
  for (const Case& c : cases) {
    auto [token, err] = ParseSamlToken(c.xml);
    ASSERT_FALSE(err) << c.xml << ": " << err.Text();
    EXPECT_EQ(token.IssuerAlias, c.issuer);
    EXPECT_EQ(token.NameID, c.nameId);
  }
  EXPECT_EQ(ParseSamlToken("<Response><Issuer>i</Issuer></Response>").err.Text(),
            "expected element type <Assertion> but have <Response>");
  EXPECT_TRUE(ParseSamlToken("<Assertion><Issuer>").err);
  // A token of exactly kMaxSamlTokenBytes would still go to the parser; one byte more is refused
  // on size alone.
  EXPECT_TRUE(ParseSamlToken(std::string(kMaxSamlTokenBytes + 1, ' ')).err);
  std::string deep;
  // The 5000 open elements take only 15000 bytes, far below the size limit, so it is libxml2's own
  // nesting limit that stops this token.
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  EXPECT_TRUE(ParseSamlToken("<Assertion>" + deep + "</Assertion>").err);
}

TEST(SamlTokenTest, DomainIsThePartAfterTheLastAt) {
  struct Case {
    const char* nameId;
    const char* domain;
  };
  // The domain needs no dot, as "corp" shows, and a NameID without "@" is returned whole.
  for (const Case& c : {Case{"svc@x@example.org", "example.org"}, Case{"svc@corp", "corp"},
                        Case{"no-at", "no-at"}}) {
    // The helper has no trusted roots to offer, because reading the identity asks it for the token
    // only.
    testing::ScriptedApplianceHelper helper(
        {}, std::string("<Assertion><Issuer>idp</Issuer><Subject><NameID>") + c.nameId +
                "</NameID></Subject></Assertion>");
    auto [got, err] = getIssuerAliasAndDomain(base::Context::Background(), &helper, "peldor-admin");
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(got.issuerAlias, "idp");
    EXPECT_EQ(got.domain, c.domain);
  }
  EXPECT_EQ(getIssuerAliasAndDomain(base::Context::Background(), nullptr, "r").err.Text(),
            "Invalid argument, sltsaHelper should not be nil");
}

}  // namespace
}  // namespace peldor::statsprovider::factory
