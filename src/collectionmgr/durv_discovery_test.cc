// DURV endpoint discovery: the answer's parse, the endpoint table and schedule, and the discovery
// task against the discovery service's stand-in over HTTPS, on a fake clock.
#include "collectionmgr/durv_discovery.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/clock/clock.h"
#include "collectionmgr/collection_fakes_test_util.h"
#include "collectionmgr/durv_discovery_parse.h"
#include "collectionmgr/durv_endpoint_table.h"
#include "collectionmgr/logger.h"
#include "plogger/log_capture.h"
#include "testing/durv_discovery_service.h"
#include "testing/eventually.h"
#include "testing/log_lines.h"
#include "testing/tls_ca.h"

namespace peldor::collectionmgr {
namespace {

using peldor::testing::DurvDiscoveryService;
using peldor::testing::Eventually;

// Every built entry carries this token, so searching a log for it shows whether a token has leaked
// there.
constexpr const char* kDiscoveredToken = "tok-9b1e";

// One provider entry of the discovery answer.
std::string ProviderEntry(const std::string& path, const std::string& applianceType,
                          const std::string& target, const std::string& interval = "15") {
  // The interval goes in without quotes and so reads as a JSON number. The path also ends the
  // provider's id value, which lets a test tell whose provider it got: "/m/a" gives "p/m/a".
  return R"({"targets": [")" + target + R"("], "labels": {"__metrics_path__": ")" + path +
         R"(", "cluster_name": "c1", "cluster_id": "c-1"}, "bearer_token": ")" + kDiscoveredToken +
         R"(", "collection_interval": )" + interval +
         R"(, "provider_identifier": {"provider": {"key": "k", "type": "DURV", "scheme": "name",)"
         R"( "id_value": "p)" +
         path + R"("}, "appliance": {"type": ")" + applianceType + R"(", "id_value": "a-1"}}})";
}

std::string Answer(const std::vector<std::string>& entries) {
  std::string out = "[";
  // The size is 1 while only the "[" is there, so the first entry gets no comma; an empty list
  // gives "[]".
  for (const std::string& e : entries) out += (out.size() > 1 ? "," : "") + e;
  return out + "]";
}

// Draws 0, 1, 2, ... modulo n, so a second draw for an endpoint gives another offset.
offsetDraw CountingDraw() {
  // std::function needs a callable that can be copied, which an atomic cannot be; through the
  // shared pointer all copies go on with one count.
  auto next = std::make_shared<std::atomic<int64_t>>(0);
  return [next](int64_t n) { return (*next)++ % n; };
}

bool Has(const std::string& log, const std::string& text) {
  return log.find(text) != std::string::npos;
}

// Which keys hold an endpoint.
std::vector<std::string> KeysOf(const durvEndpointTable& table, const std::string& endpoint) {
  // A key is added once for each time the endpoint stands under it, so a result of size 1 also
  // rules out a double entry under the same key.
  std::vector<std::string> keys;
  for (const auto& [key, endpoints] : table.schedule()) {
    for (const std::string& e : endpoints) {
      if (e == endpoint) keys.push_back(key);
    }
  }
  return keys;
}

TEST(DurvDiscoveryParse, KeepsTheEntriesOfThisApplianceWithTheirTargets) {
  plogger::LogCapture log(Loggers());
  // Two of the four entries are of type "SLTSA": one with a port and one without. The "OTHER" ones
  // must leave no trace in the map.
  const std::string answer = Answer({ProviderEntry("/m/a", "SLTSA", "10.0.0.1:9000"),
                                     ProviderEntry("/m/b", "OTHER", "10.0.0.2:9000"),
                                     ProviderEntry("/m/c", "SLTSA", "storage.example"),
                                     ProviderEntry("/m/d", "OTHER", "10.0.0.4")});
  auto [endpoints, err] = parseResponseToIntervalEndpointMap(answer, /*onAppliance=*/false);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(endpoints.size(), 2u);
  const endpointDetail& a = endpoints.at("/m/a");
  EXPECT_EQ(a.hostName, "10.0.0.1");
  EXPECT_EQ(a.port, "9000");
  EXPECT_EQ(a.scheme, "https");
  EXPECT_EQ(a.interval, 15);
  EXPECT_EQ(a.bearerToken, kDiscoveredToken);
  ASSERT_TRUE(a.provider);
  EXPECT_EQ(a.provider->IDValue, "p/m/a");
  const endpointDetail& c = endpoints.at("/m/c");
  EXPECT_EQ(c.hostName, "storage.example");
  EXPECT_EQ(c.port, "");

  // The same answer again, now as on the appliance: the targets no longer matter, and even "/m/c",
  // which names no port, gets "1080".
  auto [onAppliance, applianceErr] = parseResponseToIntervalEndpointMap(answer, true);
  ASSERT_FALSE(applianceErr);
  for (const auto& [path, d] : onAppliance) {
    SCOPED_TRACE(path);
    EXPECT_EQ(d.hostName, "localhost");
    EXPECT_EQ(d.port, "1080");
    EXPECT_EQ(d.scheme, "http");
  }
  // Two kept endpoints in each of the two parses make four debug records.
  EXPECT_EQ(testing::LinesOf(log.Text(), "\tendpointDetails\t").size(), 4u) << log.Text();
  EXPECT_TRUE(Has(log.Text(), "Interval-Endpoint-Token  collected from discovery API"));
  EXPECT_TRUE(Has(log.Text(), R"("path":"/m/a")")) << log.Text();
  // The records show the path but must leave the token out, which holds as long as
  // durvEndpointView has no member for it.
  EXPECT_FALSE(Has(log.Text(), kDiscoveredToken));
}

TEST(DurvDiscoveryParse, SkipsEntriesItCannotUseAndRefusesWhatIsNoList) {
  struct Case {
    const char* name;
    std::string answer;
    std::size_t endpoints;
    const char* logged;  // null: nothing at error level expected
    bool fails = false;
  };
  // The cases fall into three groups: entries skipped with an error, entries dropped or accepted
  // quietly, and answers refused as a whole. A single member of the wrong type, such as the
  // interval "15" in quotes, is enough for a refusal.
  const Case cases[] = {
      {"no targets",
       R"([{"targets": [], "labels": {"__metrics_path__": "/m/a"},)"
       R"( "provider_identifier": {"appliance": {"type": "SLTSA"}}}])",
       0, "Target is empty for the provider"},
      {"no labels",
       R"([{"targets": ["h:1"], "provider_identifier": {"appliance": {"type": "SLTSA"}}}])", 0,
       "Metrics path is missing for the provider"},
      {"no metrics path",
       R"([{"targets": ["h:1"], "labels": {"cluster_name": "c1"},)"
       R"( "provider_identifier": {"appliance": {"type": "SLTSA"}}}])",
       0, "Metrics path is missing for the provider"},
      {"no provider identifier", R"([{"targets": ["h:1"], "labels": {}}])", 0, nullptr},
      {"no interval, no token, no provider",
       R"([{"targets": ["h:1"], "labels": {"__metrics_path__": "/m/a"},)"
       R"( "provider_identifier": {"appliance": {"type": "SLTSA"}}}])",
       1, nullptr},
      {"the same path twice: the later wins",
       Answer({ProviderEntry("/m/a", "SLTSA", "h1:1", "30"),
               ProviderEntry("/m/a", "SLTSA", "h2:2", "60")}),
       1, nullptr},
      {"not JSON", "<html>", 0, "Error Unmarshalling the Discovery API response", true},
      {"an object", R"({"targets": []})", 0, "Error Unmarshalling the Discovery API response",
       true},
      {"a wrong member type", R"([{"collection_interval": "15"}])", 0,
       "Error Unmarshalling the Discovery API response", true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // A new capture for each case, so that a message from an earlier one cannot satisfy the check.
    plogger::LogCapture log(Loggers());
    auto [endpoints, err] = parseResponseToIntervalEndpointMap(tc.answer, false);
    EXPECT_EQ(static_cast<bool>(err), tc.fails);
    EXPECT_EQ(endpoints.size(), tc.endpoints);
    if (tc.logged != nullptr) {
      EXPECT_TRUE(Has(log.Text(), tc.logged)) << log.Text();
    } else {
      EXPECT_FALSE(Has(log.Text(), "\tERROR\t")) << log.Text();
    }
  }
  // The case above only counts the endpoints; this looks at which of the two entries was kept.
  auto [twice, err] =
      parseResponseToIntervalEndpointMap(Answer({ProviderEntry("/m/a", "SLTSA", "h1:1", "30"),
                                                 ProviderEntry("/m/a", "SLTSA", "h2:2", "60")}),
                                         false);
  ASSERT_EQ(twice.size(), 1u);
  EXPECT_EQ(twice.at("/m/a").hostName, "h2");
  EXPECT_EQ(twice.at("/m/a").interval, 60);
}

endpointDetail Detail(int64_t interval) {
  endpointDetail d;
  d.interval = interval;
  d.hostName = "h";
  d.port = "1";
  d.scheme = "https";
  d.bearerToken = kDiscoveredToken;
  // The key "k" is set on purpose: getProviderDetailsForEndpoint has to leave it out, which an
  // empty key here would not show.
  d.provider = pcommon::ResourceID{"k", "DURV", "name", "p1"};
  return d;
}

TEST(DurvEndpointTable, KeepsTheScheduleInStepWithEachNewTable) {
  plogger::LogCapture log(Loggers());
  // The map's order of iteration is not fixed, so "/a" may draw 0 and "/b" 1 or the other way
  // round. The test therefore looks keys up with KeysOf instead of spelling them out.
  durvEndpointTable table(CountingDraw());
  table.replace({{"/a", Detail(15)}, {"/b", Detail(30)}, {"/zero", Detail(0)}});
  EXPECT_EQ(table.size(), 3u);
  // An interval of 0 keeps the endpoint in the table, where it counts towards the size, but out of
  // the schedule.
  EXPECT_EQ(KeysOf(table, "/zero"), std::vector<std::string>{});
  EXPECT_TRUE(
      Has(testing::LineOf(log.Text(), "collection interval needs to be greater than 0"), "/zero"));
  // A copy taken now, to compare with the schedule after the same answer has come again.
  const auto first = table.schedule();
  ASSERT_EQ(KeysOf(table, "/a").size(), 1u);
  ASSERT_EQ(KeysOf(table, "/b").size(), 1u);
  EXPECT_EQ(table.endpointsDueUnder(KeysOf(table, "/a")[0]), std::vector<std::string>{"/a"});

  // The same answer again: no offset is drawn anew.
  table.replace({{"/a", Detail(15)}, {"/b", Detail(30)}, {"/zero", Detail(0)}});
  // Any new draw would show here: the count has reached 2, so "/a" would move from "15|0" or
  // "15|1" to "15|2".
  EXPECT_EQ(table.schedule(), first);

  // A changed interval: the endpoint moves, it is not added beside its old key.
  table.replace({{"/a", Detail(60)}, {"/b", Detail(30)}});
  const auto aKeys = KeysOf(table, "/a");
  ASSERT_EQ(aKeys.size(), 1u);
  // Only the interval part is checked. The draw is the third, since "/zero" never drew, and so
  // gives "60|2".
  EXPECT_EQ(aKeys[0].substr(0, 3), "60|");
  // "/zero" was missing from the last answer and has left the table, though it had no schedule
  // entry to remove.
  EXPECT_EQ(table.size(), 2u);

  // Gone: out of the table and the schedule; its key stays, empty.
  table.replace({{"/b", Detail(30)}});
  EXPECT_TRUE(KeysOf(table, "/a").empty());
  EXPECT_EQ(table.schedule().count(aKeys[0]), 1u);
  auto [host, hostErr] = table.getHostDetailsForEndpoint("/a");
  EXPECT_EQ(hostErr.Text(), "endpoint does not exist for collection");

  // An answer that could not be parsed empties both.
  table.replace({});
  EXPECT_EQ(table.size(), 0u);
  for (const auto& [key, endpoints] : table.schedule()) EXPECT_TRUE(endpoints.empty()) << key;
}

TEST(DurvEndpointTable, ReadersAnswerForKnownEndpointsOnly) {
  durvEndpointTable table(CountingDraw());
  endpointDetail noProvider = Detail(15);
  // An endpoint that the table holds but whose provider discovery did not report.
  noProvider.provider.reset();
  table.replace({{"/a", Detail(15)}, {"/np", noProvider}});

  auto [host, hostErr] = table.getHostDetailsForEndpoint("/a");
  ASSERT_FALSE(hostErr);
  EXPECT_EQ(host.hostName, "h");
  EXPECT_EQ(host.port, "1");
  EXPECT_EQ(host.scheme, "https");
  auto [token, tokenErr] = table.getBearerTokenForEndpoint("/a");
  EXPECT_EQ(token, kDiscoveredToken);
  auto [provider, providerErr] = table.getProviderDetailsForEndpoint("/a");
  ASSERT_FALSE(providerErr);
  // The provider went in with key "k" and comes out with an empty one; type, scheme and id value
  // are unchanged.
  EXPECT_EQ(provider, (pcommon::ResourceID{"", "DURV", "name", "p1"}));

  const std::string missing = "endpoint does not exist for collection";
  EXPECT_EQ(table.getHostDetailsForEndpoint("/x").err.Text(), missing);
  EXPECT_EQ(table.getBearerTokenForEndpoint("/x").err.Text(), missing);
  EXPECT_EQ(table.getProviderDetailsForEndpoint("/x").err.Text(), missing);
  // "/np" is in the table, yet the error is the one for an unknown endpoint.
  EXPECT_EQ(table.getProviderDetailsForEndpoint("/np").err.Text(), missing);
}

// The discovery task against the stand-in, reached as "LOCALHOST": not a name IsLocalhost
// knows, so the certificate is checked against the test's authority.
class DurvDiscoveryTaskTest : public ::testing::Test {
 protected:
  // The task ends only with its context, which the destructor of std::jthread does not cancel;
  // without this a test that returns early would hang in the join.
  ~DurvDiscoveryTaskTest() override { Stop(); }

  // Starts the task, which sends its first request at once, so a test has to call Script before
  // this. `trustedPem` is the only authority the client accepts.
  void Run(const std::string& trustedPem) {
    auto [client, err] = newDiscoveryClient("LOCALHOST", trustedPem);
    ASSERT_FALSE(err) << err.Text();
    config_.discoveryURL =
        "https://LOCALHOST:" + std::to_string(service_.Port()) + "/durv/metrics/serviceDiscovery";
    config_.inventory = std::make_shared<FixedCookieInventory>();
    config_.client = client;
    config_.onAppliance = false;
    config_.clock = &clock_;
    auto [ctx, cancel] = base::WithCancel(base::Context::Background());
    cancel_ = cancel;
    // The thread works on the fixture's own config and table through `this`, so it has to be
    // joined before they are destroyed.
    task_ =
        std::jthread([this, ctx] { startDiscoveryAndUpdateEndpointDetail(ctx, config_, table_); });
  }
  void Stop() {
    // Cancelling comes first, as the join would otherwise wait for a loop that does not end. A
    // test may call Stop itself: the destructor's call then finds nothing to join, and a test that
    // never ran the task has no cancel function.
    if (cancel_) cancel_();
    if (task_.joinable()) task_.join();
  }
  // Waits until the task has logged `text` `n` times and then started its next wait.
  void AwaitWait(const std::string& text, std::size_t n = 1) {
    ASSERT_TRUE(Eventually([&] { return testing::LinesOf(log_.Text(), text).size() >= n; }))
        << text;
    // If the clock were advanced before the task had set its timer, the timer would start from the
    // later time and fall due after the moment the test expects.
    clock_.BlockUntilPending(1);
  }

  // The order of the members matters: the certificate is issued by ca_ and the service reads its
  // files, so they are built in that order. The thread comes last and is therefore destroyed
  // first.
  plogger::LogCapture log_{Loggers()};
  testing::TestCa ca_;
  testing::IssuedCert leaf_ = ca_.Issue();
  DurvDiscoveryService service_{leaf_.cert_path, leaf_.key_path};
  base::FakeClock clock_;
  durvEndpointTable table_{CountingDraw()};
  durvDiscoveryConfig config_;
  base::CancelFunc cancel_;
  std::jthread task_;
};

TEST_F(DurvDiscoveryTaskTest, AsksWithTheSessionCookieAndRetriesA403After30Seconds) {
  const std::string answer = Answer({ProviderEntry("/m/a", "SLTSA", "10.0.0.1:9000"),
                                     ProviderEntry("/m/b", "SLTSA", "10.0.0.2:9000"),
                                     ProviderEntry("/m/c", "OTHER", "10.0.0.3:9000")});
  // The first request gets the 403 and the retry gets the list; both belong to one discovery.
  service_.Script({{.status = 403}, {.body = answer}});
  Run(ca_.CertPem());
  ASSERT_TRUE(service_.WaitForRequests(1));
  const DurvDiscoveryService::Request first = service_.Requests()[0];
  EXPECT_EQ(first.method, "GET");
  EXPECT_EQ(first.target, "/durv/metrics/serviceDiscovery?mode=direct");
  EXPECT_EQ(first.header.Get("Cookie"), std::string("tuvora_soap_session=") + kSessionCookie);

  AwaitWait("Retrying endpoint token discovery to allow for session refresh.");
  EXPECT_TRUE(Has(testing::LineOf(log_.Text(), "Retrying endpoint token discovery"),
                  R"("retryIntervalInsecs": 30)"))
      << log_.Text();
  // One second short of the retry interval: there must still be a single request.
  clock_.Advance(std::chrono::seconds(29));
  EXPECT_EQ(service_.Requests().size(), 1u);
  clock_.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(service_.WaitForRequests(2));
  // Two of the three entries are of this appliance.
  ASSERT_TRUE(Eventually([&] { return table_.size() == 2; }));

  // The 403 itself is reported once the retry is done.
  AwaitWait("Received non-success response from discovery API: ");
  EXPECT_TRUE(Has(testing::LineOf(log_.Text(), "Received non-success response"), "403"));

  // The next discovery comes 900 seconds after the first began, 30 of them already gone.
  clock_.Advance(std::chrono::seconds(869));
  EXPECT_EQ(service_.Requests().size(), 2u);
  // 30 seconds for the retry, 869 and this 1 make 900 from the start of the first discovery.
  // Counted from its end, the next request would come 30 seconds later.
  clock_.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(service_.WaitForRequests(3));
  EXPECT_EQ(service_.Requests()[2].header.Get("Cookie"),
            std::string("tuvora_soap_session=") + kSessionCookie);
  // The task is joined before the log is read, so that its last message is there and the searches
  // for the cookie and the token cover all it wrote.
  Stop();
  EXPECT_TRUE(Has(log_.Text(), "Received stop signal, hence stopping the discovery api loop"));
  EXPECT_FALSE(Has(log_.Text(), kSessionCookie));
  EXPECT_FALSE(Has(log_.Text(), kDiscoveredToken));
}

TEST_F(DurvDiscoveryTaskTest, AnUnansweredDiscoveryEndsAtTheTimeOutAndTheNextRunsOnSchedule) {
  const std::string one = Answer({ProviderEntry("/m/a", "SLTSA", "h:1")});
  // One answer for each discovery: a good one to fill the table, one that never comes, and one
  // that cannot be parsed.
  service_.Script({{.body = one}, {.hang = true}, {.body = "not json"}});
  Run(ca_.CertPem());
  ASSERT_TRUE(Eventually([&] { return table_.size() == 1; })) << log_.Text();
  AwaitWait("Interval-Endpoint-Token  collected from discovery API");

  clock_.Advance(std::chrono::seconds(900));
  ASSERT_TRUE(service_.WaitForRequests(2));
  // The request has reached the service, but the clock may move only once the time-out is running
  // on it.
  clock_.BlockUntilPending(1);
  // The default request time-out, which Run leaves as it is.
  clock_.Advance(std::chrono::seconds(60));
  AwaitWait("Received nil response");
  EXPECT_TRUE(Has(log_.Text(), "Client.Do failed"));
  EXPECT_TRUE(Has(log_.Text(), R"("Error: ")")) << log_.Text();
  EXPECT_EQ(table_.size(), 1u) << "a failed discovery changes nothing";

  // The hung discovery used up 60 of its 900 seconds; 839 and 1 more complete them, so a time-out
  // does not push the schedule back.
  clock_.Advance(std::chrono::seconds(839));
  EXPECT_EQ(service_.Requests().size(), 2u);
  clock_.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(service_.WaitForRequests(3));
  // Unlike the time-out, an answer that arrives but cannot be parsed empties the table, and the
  // schedule with it.
  ASSERT_TRUE(Eventually([&] { return table_.size() == 0; }));
  EXPECT_TRUE(Has(log_.Text(), "Error in parsing given response"));
  EXPECT_TRUE(KeysOf(table_, "/m/a").empty());
}

TEST_F(DurvDiscoveryTaskTest, AServiceCertificateOfAnotherAuthorityFailsTheDiscovery) {
  // The service's certificate comes from ca_, while the client is given only this authority. The
  // connection must fail although a good answer is waiting.
  testing::TestCa other("another ca");
  service_.Script({{.body = Answer({ProviderEntry("/m/a", "SLTSA", "h:1")})}});
  Run(other.CertPem());
  AwaitWait("Received nil response");
  EXPECT_TRUE(Has(log_.Text(), "Client.Do failed"));
  EXPECT_EQ(table_.size(), 0u);
}

TEST(DurvDiscoveryClient, RefusesRootsWithoutACertificate) {
  // For a remote host the roots are needed, so text without a certificate is an error. The same
  // text passes for "localhost", and an empty string is no error either.
  EXPECT_TRUE(newDiscoveryClient("mgmt.example", "not a certificate").err);
  EXPECT_FALSE(newDiscoveryClient("localhost", "not a certificate").err) << "not verified";
  EXPECT_FALSE(newDiscoveryClient("mgmt.example", "").err) << "the system's roots";
}

}  // namespace
}  // namespace peldor::collectionmgr
