// The REST API's handlers as a client meets them: the API object configured as start-up
// configures it, served by the HTTP engine on 127.0.0.1, over the
// stores of the test PostgreSQL and a real acquisition-spec manager, with a fixture of
// providers, counters, resource addresses and samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "acqspecmgr/manager_test_util.h"
#include "base/signedcookie/store.h"
#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dbs/stores_test_db_util.h"
#include "handlers/handlers.h"
#include "handlers/logger.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "rest/restapi/rest_api_test_util.h"
#include "statsprovider/catalogue.h"
#include "testing/catalogue_records.h"
#include "testing/log_lines.h"
#include "testing/metric_values.h"
#include "testing/pg.h"
#include "testing/zone_scope.h"

namespace peldor::handlers {
namespace {

namespace storestest = dbs::storestest;
namespace mixedtest = dataaccessmgr::mixedmode::mixedtest;

// Stores a counter offered by provider `pid` with the editions 1 and 2, its schema one level of
// each of `types`.
void StoreCounter(dataaccess::StateDataAccessInterface& state, dbs::DbID pid, std::string cid,
                  std::string metric, const std::vector<std::string>& types) {
  statsprovider::StatsCounter c;
  c.Cid = statsprovider::CID(std::move(cid));
  c.Metric = std::move(metric);
  for (const std::string& type : types) {
    c.RsrcIDSchema.push_back(testing::SchemaLevel("key-" + type, type));
  }
  for (const int64_t mid : {1, 2}) {
    statsprovider::CounterMetadata& edition = c.Metadata.emplace_back();
    edition.Mid = mid;
    edition.Status = statsprovider::CounterEditionStatus("CURRENT");
    edition.CounterTypeInfo.CounterType = "RATE";
    edition.UnitInfo.Unit = "PERCENT";
    edition.UnitFactorInfo.UnitFactor = "ONE";
  }
  auto [id, err] = state.UpsertStatsCounter(pid, c, {});
  ASSERT_FALSE(err) << err.Text();
}

using rest::restapi::Answer;

class RestAPIPgTest : public rest::restapi::RestAPIFixture {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    RestAPIFixture::SetUp();
    rig_.emplace();
    storestest::Reset();
    EmptyCatalogue();
    stores_ = rig_->StartMode();
    SeedCatalogue();
    if (HasFatalFailure()) return;
    SeedSamples();
    specs_.emplace(stores_.core);
    ASSERT_TRUE(specs_->Start());
    InstantiateHandlers(stores_.core, stores_.state, stores_.ts, specs_->manager, nullptr);
    Serve();
  }

  void TearDown() override {
    RestAPIFixture::TearDown();
    if (rig_) {
      EmptyCatalogue();
      storestest::Reset();
    }
  }

  static void EmptyCatalogue() {
    storestest::ExecState(
        "DELETE FROM provider; DELETE FROM counter; DELETE FROM rsrc_id_schema; "
        "DELETE FROM rsrc_id_def");
  }

  // Two hosts offering three counters; four addresses (7: vm-1 on host-1, 8: vm-2 on host-1,
  // 9: host-2, 10: none at all).
  void SeedCatalogue() {
    for (const char* host : {"host-2", "host-1"}) {
      dbs::Provider p;
      p.RsrcId = {"HOST", host, "moid"};
      p.Metadata = std::string(R"({"name":")") + host + R"("})";
      ASSERT_FALSE(stores_.state->InsertProvider(p));
      pids_.push_back(p.Id);
    }
    StoreCounter(*stores_.state, pids_[0], "cpu.usage", "cpu.usage.average", {"VM", "HOST"});
    StoreCounter(*stores_.state, pids_[0], "mem.used", "mem.used", {"VM", "HOST"});
    StoreCounter(*stores_.state, pids_[1], "net.rx", "net.rx_bytes", {"HOST"});
    auto [editions, err] = stores_.state->SelectCidMids("", "", {});
    ASSERT_FALSE(err) << err.Text();
    for (const auto& [id, cm] : editions) ed_[cm.CID.value + "/" + std::to_string(cm.MID)] = id;
    ASSERT_EQ(ed_.size(), 6u);
    storestest::ExecState(
        "INSERT INTO rsrc_id (id, key_, type_, id_value, scheme) VALUES "
        "(101, 'vm', 'VM', 'vm-1', 'moid'), (102, 'vm', 'VM', 'vm-2', 'moid'), "
        "(103, 'host', 'HOST', 'host-1', 'moid'), (104, 'host', 'HOST', 'host-2', 'moid'); "
        "INSERT INTO rsrc_addr (id, rsrc_ids) VALUES "
        "(7, '{101,103}'), (8, '{102,103}'), (9, '{104}'), (10, '{}')");
  }

  // Samples of the last hour, several in one second; the edition net.rx/2 is deleted after its
  // sample was written.
  void SeedSamples() {
    t0_ = base::UnixSeconds(base::SystemClock().Now()) / 60 * 60 - 3600;
    struct Row {
      int64_t addr;
      const char* ed;
      int64_t dt;
      double val;
    };
    const Row rows[] = {
        {8, "cpu.usage/1", 0, 1},    {7, "cpu.usage/2", 0, 2},   {7, "cpu.usage/1", 0, 3},
        {8, "mem.used/1", 0, 4},     {9, "net.rx/1", 10, 5},     {9, "net.rx/2", 10, 6},
        {7, "mem.used/2", 20, 7.5},  {8, "cpu.usage/1", 20, 8},  {7, "cpu.usage/1", 30, 9},
        {9, "net.rx/1", 30, 10},     {8, "mem.used/1", 40, 11},  {7, "mem.used/1", 40, 12},
        {8, "cpu.usage/2", 50, 13},  {9, "net.rx/1", 60, 14},    {7, "cpu.usage/1", 70, 15},
        {8, "mem.used/2", 80, 16},   {7, "cpu.usage/2", 90, 17}, {9, "net.rx/1", 100, 18},
        {8, "cpu.usage/1", 110, 19}, {7, "mem.used/1", 120, 20},
    };
    for (const Row& r : rows) {
      ASSERT_FALSE(stores_.ts->InsertDataPoint({r.addr, ed_.at(r.ed), t0_ + r.dt, r.val}));
    }
    storestest::ExecState("DELETE FROM counter_metadata WHERE id = " +
                          std::to_string(ed_.at("net.rx/2")));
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

  // `{"cid":...,"mid":...,"rid":...,"ts":...,"val":...}` of a sample.
  std::string Point(const char* cid, int mid, int rid, int64_t dt, const char* val) const {
    return std::string(R"({"cid":")") + cid + R"(","mid":")" + std::to_string(mid) +
           R"(","rid":")" + std::to_string(rid) + R"(","ts":)" + std::to_string(t0_ + dt) +
           R"(,"val":)" + val + "}";
  }

  std::optional<mixedtest::Rig> rig_;
  dataaccessmgr::mixedmode::Stores stores_;
  std::optional<acqspecmgr::testutil::Harness> specs_;
  std::vector<dbs::DbID> pids_;
  std::map<std::string, dbs::DbID> ed_;
  int64_t t0_ = 0;
};

TEST_F(RestAPIPgTest, HealthCarriesTheSessionCookieWhichCountsTheSession) {
  std::ignore = plogger::GetLogger();
  ASSERT_EQ(Call("POST", "/stats/config/log-level?level=debug").status, 201);
  const Answer health = Call("GET", "/stats/health", "", true);
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "{\"ok\":true}\n");
  const std::string setCookie = health.header.Get("Set-Cookie");
  EXPECT_TRUE(setCookie.starts_with("peldor-session=")) << setCookie;
  EXPECT_NE(setCookie.find("; Path=/;"), std::string::npos) << setCookie;
  EXPECT_TRUE(setCookie.ends_with("; Max-Age=2592000")) << setCookie;
  const std::string cookie = setCookie.substr(0, setCookie.find(';'));

  // A cookie signed by another key, as a cookie saved from an earlier run of the service is.
  const base::signedcookie::Store earlierRun;
  base::http::Header saved;
  ASSERT_FALSE(earlierRun.Save(saved, {.name = "peldor-session", .values = {{"times-seen", "5"}}}));
  const std::string oldCookie =
      saved.Get("Set-Cookie").substr(0, saved.Get("Set-Cookie").find(';'));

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
    plogger::LogCapture log(Loggers());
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
  auto record = [](const char* name, int64_t port, const std::string& revision) {
    return std::string(R"({"name":")") + name + R"(","port":)" + std::to_string(port) +
           R"(,"version":")" + revision + "\"}";
  };
  EXPECT_EQ(a.body, "[" +
                        record("coredb(sltdb)", stores_.core->GetPortOfCoreDb(),
                               stores_.core->GetCoreDBRevision()) +
                        "," +
                        record("statedb", stores_.state->GetPortOfStateDb(),
                               stores_.state->GetStateDBRevision()) +
                        "," +
                        record("tsdb", stores_.ts->GetPortOfTsDb(), stores_.ts->GetTsDBRevision()) +
                        "]\n");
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
  EXPECT_EQ(Get("/stats/config/log-level").body, "\"error\"\n");
  ASSERT_EQ(Call("POST", "/stats/config/log-level?level=info").status, 201);
}

TEST_F(RestAPIPgTest, AcqSpecsAreValidatedStoredAndListed) {
  const std::string prefix = R"({"code":409,"message":"Client supplied invalid AcqSpec: )";
  const std::string valid = R"({"counters":{"cid_mid":{"cid":"cpu.usage"}},"interval":20,)"
                            R"("resources":[{"type":"HOST","id_value":"host-1","scheme":"moid"}]})";
  const struct {
    std::string body;
    int status;
    std::string want;
  } refusals[] = {
      {"", 409, prefix + "AcqSpec is Empty\"}\n"},
      {R"({"id":"5","counters":{},"resources":[]})", 409,
       prefix + "AcqSpec ID should be empty\"}\n"},
      {R"({"counters":{"cid_mid":{"cid":"cpu.usage"}},"interval":20,)"
       R"("resources":[{"type":"HOST","id_value":"host-1","scheme":"moid"},null]})",
       409, prefix + "Invalid Resource - Resource is null\"}\n"},
  };
  for (const auto& r : refusals) {
    const Answer a = Call("POST", "/stats/acq-specs", r.body);
    EXPECT_EQ(a.status, r.status) << r.body;
    EXPECT_EQ(a.body, r.want) << r.body;
  }
  std::vector<std::string> ids;
  for (const char* cid : {"cpu.usage", "mem.used"}) {
    std::string body = valid;
    body.replace(body.find("cpu.usage"), 9, cid);
    const Answer created = Call("POST", "/stats/acq-specs", body);
    ASSERT_EQ(created.status, 201) << created.body;
    ASSERT_TRUE(created.body.starts_with(R"({"id":")")) << created.body;
    ids.push_back(created.body.substr(7, created.body.find('"', 7) - 7));
    EXPECT_EQ(created.body, R"({"id":")" + ids.back() + "\"}\n");
    EXPECT_EQ(storestest::Column(
                  storestest::kCoreDbName,
                  "SELECT userid FROM peldor_coredb_schema.acq_spec WHERE id = " + ids.back()),
              std::vector<std::string>{""});
  }
  const Answer list = Get("/stats/acq-specs?cid=x&types=VM");
  EXPECT_EQ(list.status, 200);
  size_t from = 0;
  for (const std::string& id : ids) {
    const size_t at = list.body.find(R"("id":")" + id + "\"", from);
    ASSERT_NE(at, std::string::npos) << list.body;
    from = at;
  }
  size_t statuses = 0;
  for (size_t at = list.body.find(R"("status":"ENABLED")"); at != std::string::npos;
       at = list.body.find(R"("status":"ENABLED")", at + 1)) {
    ++statuses;
  }
  EXPECT_EQ(statuses, ids.size()) << list.body;
}

TEST_F(RestAPIPgTest, CountersProvidersAndTimeSeries) {
  const Answer counters = Get("/stats/counters");
  EXPECT_EQ(counters.status, 200);
  for (const char* cid : {"cpu.usage", "mem.used", "net.rx"}) {
    EXPECT_NE(counters.body.find(std::string(R"({"cid":")") + cid + "\""), std::string::npos)
        << counters.body;
  }
  plogger::LogCapture log(Loggers());
  const Answer providers = Get("/stats/providers");
  EXPECT_EQ(providers.status, 200);
  auto provider = [](dbs::DbID id, const char* host) {
    return std::string(R"({"id":")") + std::to_string(id) + R"(","id_value":")" + host +
           R"(","metadata":"{\"name\":\")" + host + R"(\"}","scheme":"moid","type":"HOST"})";
  };
  EXPECT_EQ(providers.body,
            "[" + provider(pids_[1], "host-1") + "," + provider(pids_[0], "host-2") + "]\n");
  EXPECT_EQ(testing::LinesOf(log.Text(), "dbs Provider").size(), 2u) << log.Text();
  const Answer ts = Get("/stats/data/time-series");
  EXPECT_EQ(ts.status, 500);
  EXPECT_EQ(ts.body, "{\"code\":500,\"message\":\"Error: Not implemented\"}\n");
}

TEST_F(RestAPIPgTest, DataPointsAnswerTheKeptSamples) {
  // Ordered: by second, then address, then edition; the sample of the deleted edition is gone.
  struct Kept {
    const char* cid;
    int mid;
    int rid;
    int64_t dt;
    const char* val;
  };
  std::vector<Kept> kept = {
      {"cpu.usage", 1, 7, 0, "3"},   {"cpu.usage", 2, 7, 0, "2"},   {"cpu.usage", 1, 8, 0, "1"},
      {"mem.used", 1, 8, 0, "4"},    {"net.rx", 1, 9, 10, "5"},     {"mem.used", 2, 7, 20, "7.5"},
      {"cpu.usage", 1, 8, 20, "8"},  {"cpu.usage", 1, 7, 30, "9"},  {"net.rx", 1, 9, 30, "10"},
      {"mem.used", 1, 7, 40, "12"},  {"mem.used", 1, 8, 40, "11"},  {"cpu.usage", 2, 8, 50, "13"},
      {"net.rx", 1, 9, 60, "14"},    {"cpu.usage", 1, 7, 70, "15"}, {"mem.used", 2, 8, 80, "16"},
      {"cpu.usage", 2, 7, 90, "17"}, {"net.rx", 1, 9, 100, "18"},   {"cpu.usage", 1, 8, 110, "19"},
      {"mem.used", 1, 7, 120, "20"},
  };
  // Editions compare by their row ids.
  std::stable_sort(kept.begin(), kept.end(), [this](const Kept& a, const Kept& b) {
    auto key = [this](const Kept& k) {
      return std::tuple(k.dt, k.rid, ed_.at(std::string(k.cid) + "/" + std::to_string(k.mid)));
    };
    return key(a) < key(b);
  });
  std::vector<std::string> want;
  for (const Kept& k : kept) want.push_back(Point(k.cid, k.mid, k.rid, k.dt, k.val));
  auto join = [](const std::vector<std::string>& points) {
    std::string out = "[";
    for (size_t i = 0; i < points.size(); ++i) out += (i > 0 ? "," : "") + points[i];
    return out + "]\n";
  };
  const Answer ordered = Get("/stats/data/data-point?ordered=true");
  EXPECT_EQ(ordered.status, 200);
  EXPECT_EQ(ordered.body, join(want));

  // Unordered: the same samples, by second only.
  const Answer plain = Get("/stats/data/data-point");
  EXPECT_EQ(plain.status, 200);
  std::vector<std::string> got;
  for (size_t at = plain.body.find('{'); at != std::string::npos;
       at = plain.body.find('{', at + 1)) {
    got.push_back(plain.body.substr(at, plain.body.find('}', at) - at + 1));
  }
  ASSERT_EQ(got.size(), want.size()) << plain.body;
  for (size_t i = 1; i < got.size(); ++i) {
    auto ts = [](const std::string& p) { return std::stoll(p.substr(p.find("\"ts\":") + 5)); };
    EXPECT_LE(ts(got[i - 1]), ts(got[i])) << plain.body;
  }
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);

  // One counter on one host's VMs.
  EXPECT_EQ(Get("/stats/data/data-point?cid=mem.used&type.VM.moid=vm-2&ordered=true").body,
            join({Point("mem.used", 1, 8, 0, "4"), Point("mem.used", 1, 8, 40, "11"),
                  Point("mem.used", 2, 8, 80, "16")}));
}

TEST_F(RestAPIPgTest, DataPointFiltersThatCannotBeUsedAreConflicts) {
  testing::ZoneScope utc("UTC");
  const std::string issue = R"({"code":409,"message":"Filter-params issue: )";
  const struct {
    std::string query;
    std::string want;
  } cases[] = {
      {"ordered=TRUE", issue + R"(invalid \"ordered\" value: TRUE"})"},
      {"cid=nosuch",
       issue + R"(empty set of counter-s: cid=nosuch, metric=, types=[], typeXYZs=[]"})"},
      {"type.VM.moid.x=1", issue + R"(failed parsing params.HTTPRequest for \"type.XYZ=abc\""})"},
      {"start=30&end=20", issue + "invalid time params: start=30 end=20; discerned-range: "
                                  "[1970-01-01T00:00:30Z , 1970-01-01T00:00:20Z)\"}"},
      {"start=-5", issue + "invalid time params: start=-5 end=; discerned-range: "
                           "[1970-01-01T00:00:00Z , 292277026596-12-04T15:30:07Z)\"}"},
      // Types reach the stores only as bound values.
      {"types=x'%3B",
       issue + R"(empty set of counter-s: cid=, metric=, types=[x';], typeXYZs=[]"})"},
  };
  for (const auto& c : cases) {
    const Answer a = Get("/stats/data/data-point?" + c.query);
    EXPECT_EQ(a.status, 409) << c.query;
    EXPECT_EQ(a.body, c.want + "\n") << c.query;
  }
}

TEST_F(RestAPIPgTest, ResourceAddressesLeaveGhostsOutAndCountThem) {
  const std::string listGhosts = introspect::RegistryName("handlers.getRsrcAddrs.ghosts");
  const std::string singleGhosts = introspect::RegistryName("handlers.getSingleRsrcAddrs.ghosts");
  const double listedBefore = testing::MetricValue(listGhosts);
  auto rid = [](const char* type, const char* key, const char* id) {
    return std::string(R"({"id_value":")") + id + R"(","key":")" + key +
           R"(","scheme":"moid","type":")" + type + "\"}";
  };
  const std::string addr7 = R"({"id":"7","resource":[)" + rid("VM", "vm", "vm-1") + "," +
                            rid("HOST", "host", "host-1") + "]}";
  const std::string addr8 = R"({"id":"8","resource":[)" + rid("VM", "vm", "vm-2") + "," +
                            rid("HOST", "host", "host-1") + "]}";
  const std::string addr9 = R"({"id":"9","resource":[)" + rid("HOST", "host", "host-2") + "]}";
  EXPECT_EQ(Get("/stats/rsrc-addrs").body, "[" + addr7 + "," + addr8 + "," + addr9 + "]\n");
  EXPECT_EQ(testing::MetricValue(listGhosts), listedBefore + 1);
  EXPECT_EQ(Get("/stats/rsrc-addrs?types=VM&type.HOST.moid=host-1").body,
            "[" + addr7 + "," + addr8 + "]\n");
  EXPECT_EQ(testing::MetricValue(listGhosts), listedBefore + 1);

  const double singleBefore = testing::MetricValue(singleGhosts);
  const struct {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/stats/rsrc-addrs?types=x'%3B", 200, "[]\n"},
      {"/stats/rsrc-addrs?types=HOST,HOST", 409,
       R"({"code":409,"message":"Filter-params issue: types=T1,T2 dups: []string{\"HOST\", \"HOST\"}\""})"
       "\n"},
      {"/stats/rsrc-addrs?type.=x", 409,
       R"({"code":409,"message":"Input Error! Expected Query format: )"
       R"(\"ParamPrefix.<RsrcType>.[Scheme(Optional)]=SOMETHING\""})"
       "\n"},
      {"/stats/rsrc-addrs/007", 200, addr7 + "\n"},
      {"/stats/rsrc-addrs/abc", 409,
       R"({"code":409,"message":"strconv.ParseInt: parsing \"abc\": invalid syntax"})"
       "\n"},
      {"/stats/rsrc-addrs/10", 404,
       R"({"code":404,"message":"Object not found"})"
       "\n"},
  };
  for (const auto& c : cases) {
    const Answer a = Get(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.body, c.body) << c.target;
  }
  EXPECT_EQ(Get("/stats/rsrc-addrs/0").status, 500);
  EXPECT_EQ(testing::MetricValue(singleGhosts), singleBefore + 1);
}

}  // namespace
}  // namespace peldor::handlers
