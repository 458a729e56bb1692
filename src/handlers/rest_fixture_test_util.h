// For the tests of the REST handlers, through the API object or through the running program: a
// fixture written into the stores' test databases (dbs::storestest) and the answers the handlers
// give over it.
//
// The fixture: two hosts offering three counters of two editions each, whose resource-id schemas
// hold VM and HOST; four resource addresses (7: vm-1 on host-1, 8: vm-2 on host-1, 9: host-2,
// 10: no resource id at all); twenty samples of the last hour, several in one second, one of them
// of the edition net.rx/2, which is deleted after the samples were written.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "dataaccess/dataaccess.h"
#include "dbs/stores_test_db_util.h"
#include "statsprovider/catalogue.h"
#include "testing/catalogue_records.h"

namespace peldor::handlers::resttest {

// Stores a counter offered by provider `pid` with the editions 1 and 2, its schema one level of
// each of `types`.
inline void StoreCounter(dataaccess::StateDataAccessInterface& state, dbs::DbID pid,
                         std::string cid, std::string metric,
                         const std::vector<std::string>& types) {
  statsprovider::StatsCounter c;
  c.Cid = statsprovider::CID(std::move(cid));
  c.Metric = std::move(metric);
  for (const std::string& type : types) {
    c.RsrcIDSchema.push_back(::peldor::testing::SchemaLevel("key-" + type, type));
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

// A case of a request and the answer it gets.
struct Exchange {
  std::string target;
  int status = 0;
  std::string body;
};

// The fixture's rows: what a test needs to know of them once written. Each writing step fails
// the test fatally when a write fails; the caller checks HasFatalFailure().
class RestFixture {
 public:
  // Providers, counters and resource-id schemas go; the samples and addresses go with
  // dbs::storestest::Reset().
  static void EmptyCatalogue() {
    dbs::storestest::ExecState(
        "DELETE FROM provider; DELETE FROM counter; DELETE FROM rsrc_id_schema; "
        "DELETE FROM rsrc_id_def");
  }

  // The providers, counters and resource addresses.
  void WriteCatalogue(dataaccess::StateDataAccessInterface& state) {
    for (const char* host : {"host-2", "host-1"}) {
      dbs::Provider p;
      p.RsrcId = {"HOST", host, "moid"};
      p.Metadata = std::string(R"({"name":")") + host + R"("})";
      ASSERT_FALSE(state.InsertProvider(p));
      pids.push_back(p.Id);
    }
    StoreCounter(state, pids[0], "cpu.usage", "cpu.usage.average", {"VM", "HOST"});
    StoreCounter(state, pids[0], "mem.used", "mem.used", {"VM", "HOST"});
    StoreCounter(state, pids[1], "net.rx", "net.rx_bytes", {"HOST"});
    auto [found, err] = state.SelectCidMids("", "", {});
    ASSERT_FALSE(err) << err.Text();
    for (const auto& [id, cm] : found) editions[cm.CID.value + "/" + std::to_string(cm.MID)] = id;
    ASSERT_EQ(editions.size(), 6u);
    dbs::storestest::ExecState(
        "INSERT INTO rsrc_id (id, key_, type_, id_value, scheme) VALUES "
        "(101, 'vm', 'VM', 'vm-1', 'moid'), (102, 'vm', 'VM', 'vm-2', 'moid'), "
        "(103, 'host', 'HOST', 'host-1', 'moid'), (104, 'host', 'HOST', 'host-2', 'moid'); "
        "INSERT INTO rsrc_addr (id, rsrc_ids) VALUES "
        "(7, '{101,103}'), (8, '{102,103}'), (9, '{104}'), (10, '{}')");
  }

  // The samples, then the deletion of the edition net.rx/2.
  void WriteSamples(dataaccess::TsDataAccessInterface& ts) {
    t0 = base::UnixSeconds(base::SystemClock().Now()) / 60 * 60 - 3600;
    for (const Sample& s : Samples()) {
      ASSERT_FALSE(ts.InsertDataPoint({s.rid, editions.at(s.edition), t0 + s.dt, s.val}));
    }
    dbs::storestest::ExecState("DELETE FROM counter_metadata WHERE id = " +
                               std::to_string(editions.at("net.rx/2")));
  }

  void Write(dataaccess::StateDataAccessInterface& state, dataaccess::TsDataAccessInterface& ts) {
    WriteCatalogue(state);
    if (::testing::Test::HasFatalFailure()) return;
    WriteSamples(ts);
  }

  // `{"cid":...,"mid":...,"rid":...,"ts":...,"val":...}` of a sample.
  std::string Point(const std::string& cid, int64_t mid, int64_t rid, int64_t dt,
                    const std::string& val) const {
    return R"({"cid":")" + cid + R"(","mid":")" + std::to_string(mid) + R"(","rid":")" +
           std::to_string(rid) + R"(","ts":)" + std::to_string(t0 + dt) + R"(,"val":)" + val + "}";
  }

  // Every kept sample as answered with ordered=true: by second, then address, then edition
  // (editions compare by their row ids); the sample of the deleted edition is left out.
  std::vector<std::string> KeptPoints() const {
    struct Kept {
      const char* cid;
      int mid;
      int rid;
      int64_t dt;
      const char* val;
    };
    std::vector<Kept> kept = {
        {"cpu.usage", 1, 7, 0, "3"},   {"cpu.usage", 2, 7, 0, "2"},
        {"cpu.usage", 1, 8, 0, "1"},   {"mem.used", 1, 8, 0, "4"},
        {"net.rx", 1, 9, 10, "5"},     {"mem.used", 2, 7, 20, "7.5"},
        {"cpu.usage", 1, 8, 20, "8"},  {"cpu.usage", 1, 7, 30, "9"},
        {"net.rx", 1, 9, 30, "10"},    {"mem.used", 1, 7, 40, "12"},
        {"mem.used", 1, 8, 40, "11"},  {"cpu.usage", 2, 8, 50, "13"},
        {"net.rx", 1, 9, 60, "14"},    {"cpu.usage", 1, 7, 70, "15"},
        {"mem.used", 2, 8, 80, "16"},  {"cpu.usage", 2, 7, 90, "17"},
        {"net.rx", 1, 9, 100, "18"},   {"cpu.usage", 1, 8, 110, "19"},
        {"mem.used", 1, 7, 120, "20"},
    };
    std::stable_sort(kept.begin(), kept.end(), [this](const Kept& a, const Kept& b) {
      auto key = [this](const Kept& k) {
        return std::tuple(k.dt, k.rid,
                          editions.at(std::string(k.cid) + "/" + std::to_string(k.mid)));
      };
      return key(a) < key(b);
    });
    std::vector<std::string> points;
    for (const Kept& k : kept) points.push_back(Point(k.cid, k.mid, k.rid, k.dt, k.val));
    return points;
  }

  // A list answer of data points.
  static std::string JoinPoints(const std::vector<std::string>& points) {
    std::string out = "[";
    for (size_t i = 0; i < points.size(); ++i) out += (i > 0 ? "," : "") + points[i];
    return out + "]\n";
  }

  // Data-point queries that select samples, with their answers.
  std::vector<Exchange> DataPointSelections() const {
    return {
        {"/stats/data/data-point?ordered=true", 200, JoinPoints(KeptPoints())},
        // One counter on one host's VMs.
        {"/stats/data/data-point?cid=mem.used&type.VM.moid=vm-2&ordered=true", 200,
         JoinPoints({Point("mem.used", 1, 8, 0, "4"), Point("mem.used", 1, 8, 40, "11"),
                     Point("mem.used", 2, 8, 80, "16")})},
    };
  }

  // Whether `body`, the answer of a query without parameters, holds the kept samples in
  // ascending time; samples of one second may come in any order.
  ::testing::AssertionResult AllKeptInTimeOrder(const std::string& body) const {
    std::vector<std::string> got;
    for (size_t at = body.find('{'); at != std::string::npos; at = body.find('{', at + 1)) {
      got.push_back(body.substr(at, body.find('}', at) - at + 1));
    }
    auto ts = [](const std::string& p) { return std::stoll(p.substr(p.find("\"ts\":") + 5)); };
    for (size_t i = 1; i < got.size(); ++i) {
      if (ts(got[i - 1]) > ts(got[i])) {
        return ::testing::AssertionFailure() << "out of time order: " << body;
      }
    }
    std::vector<std::string> want = KeptPoints();
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    if (got != want) return ::testing::AssertionFailure() << "not the kept samples: " << body;
    return ::testing::AssertionSuccess();
  }

  // Whether `body`, the answer of GET "/stats/counters", lists the three counters once each.
  static ::testing::AssertionResult ListsTheCounters(const std::string& body) {
    size_t records = 0;
    for (size_t at = body.find(R"({"cid":")"); at != std::string::npos;
         at = body.find(R"({"cid":")", at + 1)) {
      ++records;
    }
    for (const char* counter : {R"({"cid":"cpu.usage","metric":"cpu.usage.average",)",
                                R"({"cid":"mem.used","metric":"mem.used",)",
                                R"({"cid":"net.rx","metric":"net.rx_bytes",)"}) {
      if (body.find(counter) == std::string::npos) {
        return ::testing::AssertionFailure() << counter << " missing: " << body;
      }
    }
    if (records != 3) return ::testing::AssertionFailure() << records << " counters: " << body;
    return ::testing::AssertionSuccess();
  }

  // The answer of GET "/stats/providers": host-1, then host-2.
  std::string ProvidersAnswer() const {
    auto provider = [](dbs::DbID id, const char* host) {
      return R"({"id":")" + std::to_string(id) + R"(","id_value":")" + host +
             R"(","metadata":"{\"name\":\")" + host + R"(\"}","scheme":"moid","type":"HOST"})";
    };
    return "[" + provider(pids[1], "host-1") + "," + provider(pids[0], "host-2") + "]\n";
  }

  // The record of the address 7, 8 or 9.
  static std::string RsrcAddr(int id) {
    auto rid = [](const char* type, const char* key, const char* value) {
      return R"({"id_value":")" + std::string(value) + R"(","key":")" + key +
             R"(","scheme":"moid","type":")" + type + "\"}";
    };
    const std::string host1 = rid("HOST", "host", "host-1");
    const std::map<int, std::string> resources = {
        {7, rid("VM", "vm", "vm-1") + "," + host1},
        {8, rid("VM", "vm", "vm-2") + "," + host1},
        {9, rid("HOST", "host", "host-2")},
    };
    return R"({"id":")" + std::to_string(id) + R"(","resource":[)" + resources.at(id) + "]}";
  }

  // The answer listing the addresses `ids`.
  static std::string RsrcAddrList(std::initializer_list<int> ids) {
    std::string out = "[";
    for (const int id : ids) out += (out.size() > 1 ? "," : "") + RsrcAddr(id);
    return out + "]\n";
  }

  // A valid new acquisition spec of the counter `cid` on host-1.
  static std::string ValidAcqSpec(const std::string& cid) {
    return R"({"counters":{"cid_mid":{"cid":")" + cid +
           R"("}},"interval":20,"resources":[{"type":"HOST","id_value":"host-1","scheme":"moid"}]})";
  }

  // Bodies of create requests that are refused with 409, with their answers.
  static std::vector<std::pair<std::string, std::string>> AcqSpecRefusals() {
    const std::string prefix = R"({"code":409,"message":"Client supplied invalid AcqSpec: )";
    return {
        {"", prefix + "AcqSpec is Empty\"}\n"},
        {R"({"id":"5","counters":{},"resources":[]})", prefix + "AcqSpec ID should be empty\"}\n"},
        {R"({"counters":{"cid_mid":{"cid":"cpu.usage"}},"interval":20,)"
         R"("resources":[{"type":"HOST","id_value":"host-1","scheme":"moid"},null]})",
         prefix + "Invalid Resource - Resource is null\"}\n"},
    };
  }

  // The id in the answer to a successful create request; empty when the answer holds none.
  static std::string CreatedId(const std::string& body) {
    if (!body.starts_with(R"({"id":")")) return {};
    return body.substr(7, body.find('"', 7) - 7);
  }

  // Whether `body`, a list of acquisition specs, lists every spec stored in the core database,
  // by ascending id, each with the status "ENABLED".
  static ::testing::AssertionResult ListsEveryStoredSpec(const std::string& body) {
    const std::vector<std::string> stored = dbs::storestest::Column(
        dbs::storestest::kCoreDbName, "SELECT id FROM peldor_coredb_schema.acq_spec ORDER BY id");
    std::vector<std::string> listed;
    for (size_t at = body.find(R"("id":")"); at != std::string::npos;
         at = body.find(R"("id":")", at + 1)) {
      listed.push_back(body.substr(at + 6, body.find('"', at + 6) - at - 6));
    }
    if (listed != stored) {
      return ::testing::AssertionFailure() << "not the stored specs in id order: " << body;
    }
    size_t enabled = 0;
    for (size_t at = body.find(R"("status":"ENABLED")"); at != std::string::npos;
         at = body.find(R"("status":"ENABLED")", at + 1)) {
      ++enabled;
    }
    if (enabled != listed.size()) {
      return ::testing::AssertionFailure() << enabled << " statuses ENABLED: " << body;
    }
    return ::testing::AssertionSuccess();
  }

  // The answer of GET "/stats/config/dbs" over these stores.
  static std::string DbsConfigAnswer(dataaccess::CoreDataAccessInterface& core,
                                     dataaccess::StateDataAccessInterface& state,
                                     dataaccess::TsDataAccessInterface& ts) {
    auto record = [](const char* name, int64_t port, const std::string& revision) {
      return std::string(R"({"name":")") + name + R"(","port":)" + std::to_string(port) +
             R"(,"version":")" + revision + "\"}";
    };
    return "[" + record("coredb(sltdb)", core.GetPortOfCoreDb(), core.GetCoreDBRevision()) + "," +
           record("statedb", state.GetPortOfStateDb(), state.GetStateDBRevision()) + "," +
           record("tsdb", ts.GetPortOfTsDb(), ts.GetTsDBRevision()) + "]\n";
  }

  // Data-point queries the handler refuses, with their answers, in the UTC zone.
  static std::vector<Exchange> DataPointConflicts() {
    const std::string issue = R"({"code":409,"message":"Filter-params issue: )";
    const std::vector<std::pair<std::string, std::string>> cases = {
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
    std::vector<Exchange> out;
    for (const auto& [query, body] : cases) {
      out.push_back({"/stats/data/data-point?" + query, 409, body + "\n"});
    }
    return out;
  }

  // Resource-address requests and their answers; the ghost address 10 is answered 404.
  static std::vector<Exchange> RsrcAddrExchanges() {
    return {
        {"/stats/rsrc-addrs?types=x'%3B", 200, "[]\n"},
        {"/stats/rsrc-addrs?types=HOST,HOST", 409,
         R"({"code":409,"message":"Filter-params issue: types=T1,T2 dups: []string{\"HOST\", \"HOST\"}\""})"
         "\n"},
        {"/stats/rsrc-addrs?type.=x", 409,
         R"({"code":409,"message":"Input Error! Expected Query format: )"
         R"(\"ParamPrefix.<RsrcType>.[Scheme(Optional)]=SOMETHING\""})"
         "\n"},
        {"/stats/rsrc-addrs/007", 200, RsrcAddr(7) + "\n"},
        {"/stats/rsrc-addrs/abc", 409,
         R"({"code":409,"message":"strconv.ParseInt: parsing \"abc\": invalid syntax"})"
         "\n"},
        {"/stats/rsrc-addrs/10", 404,
         R"({"code":404,"message":"Object not found"})"
         "\n"},
    };
  }

  std::vector<dbs::DbID> pids;                // host-2, host-1
  std::map<std::string, dbs::DbID> editions;  // "<cid>/<mid>" -> row id
  int64_t t0 = 0;                             // the time of the first samples

 private:
  struct Sample {
    int64_t rid;
    std::string edition;
    int64_t dt;  // seconds after t0
    double val;
  };

  static std::vector<Sample> Samples() {
    return {
        {8, "cpu.usage/1", 0, 1},    {7, "cpu.usage/2", 0, 2},   {7, "cpu.usage/1", 0, 3},
        {8, "mem.used/1", 0, 4},     {9, "net.rx/1", 10, 5},     {9, "net.rx/2", 10, 6},
        {7, "mem.used/2", 20, 7.5},  {8, "cpu.usage/1", 20, 8},  {7, "cpu.usage/1", 30, 9},
        {9, "net.rx/1", 30, 10},     {8, "mem.used/1", 40, 11},  {7, "mem.used/1", 40, 12},
        {8, "cpu.usage/2", 50, 13},  {9, "net.rx/1", 60, 14},    {7, "cpu.usage/1", 70, 15},
        {8, "mem.used/2", 80, 16},   {7, "cpu.usage/2", 90, 17}, {9, "net.rx/1", 100, 18},
        {8, "cpu.usage/1", 110, 19}, {7, "mem.used/1", 120, 20},
    };
  }
};

}  // namespace peldor::handlers::resttest
