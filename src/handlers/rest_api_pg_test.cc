// The REST API's handlers as a client meets them: the API object configured as start-up
// configures it, served by the HTTP engine on 127.0.0.1, over the
// stores of the test PostgreSQL and a real acquisition-spec manager, with a fixture of
// providers, counters, resource addresses and samples.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "acqspecmgr/manager_test_util.h"
#include "base/signedcookie/store.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dbs/stores_test_db_util.h"
#include "handlers/handlers.h"
#include "handlers/logger.h"
#include "handlers/rest_fixture_test_util.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "rest/restapi/rest_api_test_util.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"
#include "testing/pg.h"
#include "testing/raw_exchange.h"
#include "testing/zone_scope.h"

namespace peldor::handlers {
namespace {

namespace storestest = dbs::storestest;
namespace mixedtest = dataaccessmgr::mixedmode::mixedtest;
using resttest::RestFixture;

using rest::restapi::Answer;

// Each test gets emptied databases, a freshly written fixture and a newly filled handler set, then
// talks to the server over HTTP through Call and Get. The members are destroyed in reverse order,
// so the acquisition-spec manager goes before the stores it was built on, and the rig goes last.
class RestAPIPgTest : public rest::restapi::RestAPIFixture {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    RestAPIFixture::SetUp();
    rig_.emplace();
    storestest::Reset();
    // Reset clears samples and addresses but not the catalogue. Providers, counters and
    // resource-id schemas left by an earlier test would change the exact answers compared here, so
    // they are deleted separately.
    RestFixture::EmptyCatalogue();
    stores_ = rig_->StartMode();
    fixture_.Write(*stores_.state, *stores_.ts);
    // A fatal assertion inside Write only returns from the helper that holds it, so SetUp has to
    // look for the failure itself before it goes on.
    if (HasFatalFailure()) return;
    specs_.emplace(stores_.core);
    ASSERT_TRUE(specs_->Start());
    // The handlers must be in place before Serve. The counter-set manager may be null because no
    // handler uses it.
    InstantiateHandlers(stores_.core, stores_.state, stores_.ts, specs_->manager, nullptr);
    Serve();
  }

  void TearDown() override {
    RestAPIFixture::TearDown();
    // TearDown also runs when SetUp stopped early; an empty rig_ means the databases were not
    // touched and need no emptying.
    if (rig_) {
      RestFixture::EmptyCatalogue();
      storestest::Reset();
    }
  }

  // A request with the fixture's Basic credentials, unless `anonymous`, and the cookie given.
  Answer Call(std::string method, std::string target, std::string body = "", bool anonymous = false,
              std::string cookie = "") {
    base::http::Header header = anonymous ? base::http::Header() : Basic("alice", "secret");
    if (!cookie.empty()) header.Set("Cookie", cookie);
    if (!body.empty()) header.Set("Content-Type", "application/json");
    return RestAPIFixture::Call(std::move(method), std::move(target), std::move(header),
                                std::move(body));
  }
  Answer Get(std::string target) { return Call("GET", std::move(target)); }

  std::optional<mixedtest::Rig> rig_;
  dataaccessmgr::mixedmode::Stores stores_;
  std::optional<acqspecmgr::testutil::Harness> specs_;
  RestFixture fixture_;
};

// The session record is looked for with the log level at debug, and the level goes back to info at
// the end because it outlasts a single request.
TEST_F(RestAPIPgTest, HealthCarriesTheSessionCookieWhichCountsTheSession) {
  std::ignore = plogger::GetLogger();
  ASSERT_EQ(Call("POST", "/stats/config/log-level?level=debug").status, 201);
  const Answer health = Call("GET", "/stats/health", "", true);
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "{\"ok\":true}\n");
  const std::string setCookie = health.header.Get("Set-Cookie");
  EXPECT_TRUE(setCookie.starts_with("peldor-session=")) << setCookie;
  EXPECT_NE(setCookie.find("; Path=/;"), std::string::npos) << setCookie;
  // 2592000 seconds are 30 days of 86400 seconds.
  EXPECT_TRUE(setCookie.ends_with("; Max-Age=2592000")) << setCookie;
  // A client sends back only the name and value, so the attributes from the first ";" on are cut
  // off.
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));

  // A cookie signed by another key, as a cookie saved from an earlier run of the service is.
  const base::signedcookie::Store earlierRun;
  base::http::Header saved;
  ASSERT_FALSE(earlierRun.Save(saved, {.name = "peldor-session", .values = {{"times-seen", "5"}}}));
  const std::string oldCookie =
      saved.Get("Set-Cookie").substr(0, saved.Get("Set-Cookie").find(';'));

  // The first health answer counted the session once, so sending its cookie back gives 2. The
  // cookie signed by the other key holds 5 but cannot be verified, so counting starts again at 1,
  // as it does with no cookie.
  const struct {
    std::string cookie;
    bool anonymous;
    int status;
    std::string seen;
  } cases[] = {
      {cookie, true, 200, "2"},
      {oldCookie, true, 200, "1"},
      // A refusal of the credentials carries the cookie too.
      {"", true, 401, "1"},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps the line found below from being one that an earlier
    // request logged.
    plogger::LogCapture log(Loggers());
    // Health answers without credentials, so the 401 case needs an operation that asks for them.
    const Answer a = Call("GET", c.status == 401 ? "/stats/counters" : "/stats/health", "",
                          c.anonymous, c.cookie);
    EXPECT_EQ(a.status, c.status);
    EXPECT_TRUE(a.header.Get("Set-Cookie").starts_with("peldor-session=")) << c.seen;
    const std::string line =
        testing::LineOf(log.Text(), "Number of times we have seen this session");
    EXPECT_NE(line.find("\"times-seen\": " + c.seen), std::string::npos) << line;
  }
  ASSERT_EQ(Call("POST", "/stats/config/log-level?level=info").status, 201);
}

TEST_F(RestAPIPgTest, DbsConfigNamesTheThreeStores) {
  const Answer a = Get("/stats/config/dbs");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, RestFixture::DbsConfigAnswer(*stores_.core, *stores_.state, *stores_.ts));
  // The answer above is compared with what the stores report themselves; this makes sure the state
  // revision in it is not just an empty string on both sides.
  EXPECT_NE(stores_.state->GetStateDBRevision(), "");
}

TEST_F(RestAPIPgTest, LogLevelIsSetByNameInAnyCaseAndReadInLowerCase) {
  std::ignore = plogger::GetLogger();
  const Answer set = Call("POST", "/stats/config/log-level?level=Error");
  EXPECT_EQ(set.status, 201);
  EXPECT_EQ(set.body, "");
  EXPECT_FALSE(set.header.Has("Content-Type"));
  EXPECT_EQ(Get("/stats/config/log-level").body, "\"error\"\n");
  const Answer refused = Call("POST", "/stats/config/log-level?level=trace");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body, "");
  // The refused name left the level set before it in force.
  EXPECT_EQ(Get("/stats/config/log-level").body, "\"error\"\n");
  ASSERT_EQ(Call("POST", "/stats/config/log-level?level=info").status, 201);
}

TEST_F(RestAPIPgTest, AcqSpecsAreValidatedStoredAndListed) {
  // The refusals come first and are compared with their whole bodies.
  for (const auto& [body, want] : RestFixture::AcqSpecRefusals()) {
    const Answer a = Call("POST", "/stats/acq-specs", body);
    EXPECT_EQ(a.status, 409) << body;
    EXPECT_EQ(a.body, want) << body;
  }
  std::vector<std::string> ids;
  for (const char* cid : {"cpu.usage", "mem.used"}) {
    const Answer created = Call("POST", "/stats/acq-specs", RestFixture::ValidAcqSpec(cid));
    ASSERT_EQ(created.status, 201) << created.body;
    ids.push_back(RestFixture::CreatedId(created.body));
    ASSERT_NE(ids.back(), "") << created.body;
    EXPECT_EQ(created.body, R"({"id":")" + ids.back() + "\"}\n");
    // The row is read straight from the database, which shows that the returned id is the stored
    // one and that its userid is empty.
    EXPECT_EQ(storestest::Column(
                  storestest::kCoreDbName,
                  "SELECT userid FROM peldor_coredb_schema.acq_spec WHERE id = " + ids.back()),
              std::vector<std::string>{""});
  }
  // Neither stored spec has the counter "x" or a VM resource, yet all stored specs are expected:
  // these parameters do not narrow the list.
  const Answer list = Get("/stats/acq-specs?cid=x&types=VM");
  EXPECT_EQ(list.status, 200);
  EXPECT_TRUE(RestFixture::ListsEveryStoredSpec(list.body));
}

TEST_F(RestAPIPgTest, AnAcqSpecWhoseBodyCannotBeReadIsRefusedAndNothingIsStored) {
  const std::string count = "SELECT count(*) FROM peldor_coredb_schema.acq_spec";
  const std::vector<std::string> before = storestest::Column(storestest::kCoreDbName, count);
  const std::string spec = RestFixture::ValidAcqSpec("cpu.usage");
  std::ostringstream size;
  // Chunk sizes are written in hexadecimal, so a spec of 255 bytes would be announced as "ff".
  size << std::hex << spec.size();
  // A good chunk holding the whole spec, then a malformed one.
  const std::string answer = testing::RawOverTcp(
      port_,
      "POST /stats/acq-specs HTTP/1.1\r\nHost: x\r\nAuthorization: Basic YWxpY2U6c2VjcmV0\r\n"
      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
          size.str() + "\r\n" + spec + "\r\nzz\r\n");
  // The first chunk already holds a complete, valid spec. The 400 therefore shows that the body is
  // read to its end before anything is stored; "zz" is no chunk size, so that reading fails.
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n")) << answer;
  EXPECT_NE(answer.find("\r\n\r\n{\"code\":400,\"message\":\"parsing acqSpec body from \\\"\\\" "
                        "failed, because "),
            std::string::npos)
      << answer;
  EXPECT_EQ(storestest::Column(storestest::kCoreDbName, count), before);
  // The same spec read whole is stored.
  ASSERT_EQ(Call("POST", "/stats/acq-specs", spec).status, 201);
  // Storing the same text here shows that the broken chunk, not the spec, caused the refusal.
  EXPECT_NE(storestest::Column(storestest::kCoreDbName, count), before);
}

TEST_F(RestAPIPgTest, CountersProvidersAndTimeSeries) {
  const Answer counters = Get("/stats/counters");
  EXPECT_EQ(counters.status, 200);
  EXPECT_TRUE(RestFixture::ListsTheCounters(counters.body));
  plogger::LogCapture log(Loggers());
  const Answer providers = Get("/stats/providers");
  EXPECT_EQ(providers.status, 200);
  EXPECT_EQ(providers.body, fixture_.ProvidersAnswer());
  // One record is logged per provider, and the fixture has two hosts.
  EXPECT_EQ(testing::LinesOf(log.Text(), "dbs Provider").size(), 2u) << log.Text();
  const Answer ts = Get("/stats/data/time-series");
  EXPECT_EQ(ts.status, 500);
  EXPECT_EQ(ts.body, "{\"code\":500,\"message\":\"Error: Not implemented\"}\n");
}

// Of the twenty samples written, nineteen are expected, since the edition of one was deleted
// afterwards. Without ordered=true, samples of one second may come in any order, so the first
// answer gets a looser check than the exact bodies in the loop.
TEST_F(RestAPIPgTest, DataPointsAnswerTheKeptSamples) {
  const Answer plain = Get("/stats/data/data-point");
  EXPECT_EQ(plain.status, 200);
  EXPECT_TRUE(fixture_.AllKeptInTimeOrder(plain.body));
  for (const resttest::Exchange& e : fixture_.DataPointSelections()) {
    const Answer a = Get(e.target);
    EXPECT_EQ(a.status, e.status) << e.target;
    EXPECT_EQ(a.body, e.body) << e.target;
  }
}

TEST_F(RestAPIPgTest, DataPointFiltersThatCannotBeUsedAreConflicts) {
  // The refusals print the time range they understood, such as 1970-01-01T00:00:30Z for start=30,
  // and the expected texts are written for UTC.
  testing::ZoneScope utc("UTC");
  for (const resttest::Exchange& e : RestFixture::DataPointConflicts()) {
    const Answer a = Get(e.target);
    EXPECT_EQ(a.status, e.status) << e.target;
    EXPECT_EQ(a.body, e.body) << e.target;
  }
}

TEST_F(RestAPIPgTest, ResourceAddressesLeaveGhostsOutAndCountThem) {
  const std::string listGhosts = introspect::RegistryName("handlers.getRsrcAddrs.ghosts");
  const std::string singleGhosts = introspect::RegistryName("handlers.getSingleRsrcAddrs.ghosts");
  // The counters belong to the process and may already have been raised by another test, so only
  // differences are compared.
  const double listedBefore = testing::MetricValue(listGhosts);
  EXPECT_EQ(Get("/stats/rsrc-addrs").body, RestFixture::RsrcAddrList({7, 8, 9}));
  EXPECT_EQ(testing::MetricValue(listGhosts), listedBefore + 1);
  EXPECT_EQ(Get("/stats/rsrc-addrs?types=VM&type.HOST.moid=host-1").body,
            RestFixture::RsrcAddrList({7, 8}));
  // The filter selects the addresses 7 and 8 and so does not meet the ghost 10; the count stays
  // where the unfiltered list left it.
  EXPECT_EQ(testing::MetricValue(listGhosts), listedBefore + 1);

  const double singleBefore = testing::MetricValue(singleGhosts);
  for (const resttest::Exchange& c : RestFixture::RsrcAddrExchanges()) {
    const Answer a = Get(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.body, c.body) << c.target;
  }
  EXPECT_EQ(Get("/stats/rsrc-addrs/0").status, 500);
  // Among all these requests only the one for address 10 counts as a ghost. The malformed id "abc"
  // and the id 0, which is answered with 500, leave the counter alone.
  EXPECT_EQ(testing::MetricValue(singleGhosts), singleBefore + 1);
}

}  // namespace
}  // namespace peldor::handlers
