// The counter catalogue's reads and the status update against the test PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/records/log_capture_test_util.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_catalogue_test_util.h"
#include "dbs/sttdb_test_db_util.h"

namespace peldor::dbs::sttdbtest {
namespace {

// A catalogue of four counters:
//   cpu.usage  metric "cpu.usage"       schema HOST+VM  editions 1, 2  linked by p1 ("CURRENT");
//                                                      by p2 (1 "DEFAULT", 2 "REMOVED")
//   host.cpu   metric "host.cpu"        schema HOST     edition 1      linked by p1
//   ready      metric "host.cpu.ready"  schema VM       edition 7      linked by p1
//   mem        metric "mem.usage"       schema HOST     edition 1      no links
class SttdbCountersPg : public SttdbPg {
 protected:
  // The order of the upserts is part of the fixture. Ids are expected to rise from cpu_ through
  // hostCpu_ to ready_, since SelectCounters sorts by counter id and its expected rows are listed
  // in that order.
  void SetUp() override {
    SttdbPg::SetUp();
    // A skip raised in the base SetUp returns only from the base function, so without this check
    // the code below would go on to use the database.
    if (IsSkipped()) return;
    p1_ = NewHostProvider(*sttdb_, "host-1");
    p2_ = NewHostProvider(*sttdb_, "host-2");
    const auto host = Def("@self", "HOST");
    const auto vm = Def("vm", "VM", "@self");
    cpu_ = Upsert(p1_, NewCounter("cpu.usage", "cpu.usage", {host, vm}, {Edition(1), Edition(2)}));
    // Runs after p1's upsert so that p2's links to cpu.usage carry the later status time;
    // SelectCounters keeps the latest link per counter and is expected to report p2. The returned
    // id is dropped because both providers share the one counter cpu_.
    Upsert(p2_, NewCounter("cpu.usage", "cpu.usage", {host, vm},
                           {Edition(1, "DEFAULT"), Edition(2, "REMOVED")}));
    hostCpu_ = Upsert(p1_, NewCounter("host.cpu", "host.cpu", {host}, {Edition(1)}));
    ready_ = Upsert(p1_, NewCounter("ready", "host.cpu.ready", {Def("vm", "VM")}, {Edition(7)}));
    mem_ = Upsert(p1_, NewCounter("mem", "mem.usage", {host}, {Edition(1)}));
    // mem is created with a link like the others, and its single link row is then deleted by a
    // direct statement. That leaves a metadata row without links, which no ghost sweep has removed
    // yet. The leading 1 is the number of rows the statement must affect.
    auto [n, err] =
        plain_->exec(1,
                     "DELETE FROM provider_x_cntrmeta WHERE counter_metadata IN (SELECT id FROM "
                     "counter_metadata WHERE counter=$1)",
                     {mem_});
    // A fatal failure in SetUp keeps the test body from running, so no test works on a half-built
    // catalogue.
    ASSERT_FALSE(err) << err.Text();
  }

  // Uses EXPECT because ASSERT needs a function that returns void. A failed upsert therefore marks
  // the test as failed but still hands its id back to the caller.
  DbID Upsert(DbID pid, const statsprovider::StatsCounter& c) {
    auto [id, err] = sttdb_->UpsertStatsCounter(pid, c);
    EXPECT_FALSE(err) << err.Text();
    return id;
  }

  // The metadata row id of an edition of a counter.
  DbID MetaId(const std::string& cid, int64_t mid) {
    // Narrows by cid alone, with the metric and type filters left empty, and then looks for the
    // edition number. The read needs no link, so this also finds the edition of mem. The fallback
    // 0 is an id that GetCidMidById refuses as bad input.
    auto [m, err] = sttdb_->SelectCidMids(cid, "", {});
    EXPECT_FALSE(err) << err.Text();
    for (const auto& [id, cm] : m) {
      if (cm.MID == mid) return id;
    }
    ADD_FAILURE() << "no edition " << mid << " of " << cid;
    return 0;
  }

  // Zero until SetUp fills them. A zero pid means "any provider" to the selecting calls but is bad
  // input to UpdateEditionStatus and GetExpandedCounterMetadataSummarys.
  DbID p1_ = 0, p2_ = 0, cpu_ = 0, hostCpu_ = 0, ready_ = 0, mem_ = 0;
};

// Checks the filters alone and combined. A pattern that the query builder refuses, such as "*" or
// "cpu-x", gives an empty result without an error, not the whole catalogue.
TEST_F(SttdbCountersPg, SelectCidMids) {
  struct Case {
    const char* cid;
    const char* metric;
    std::vector<std::string> types;
    std::vector<std::string> want;  // "cid/mid", sorted
  };
  // The pattern is matched against the metric, not the cid: "*cpu*" finds ready/7 because its
  // metric is host.cpu.ready, while "*cpu" leaves only host.cpu. A counter must have every listed
  // type in its schema, so HOST with VM drops host.cpu and ready, and naming VM twice changes
  // nothing. Filters are joined by AND, so host.cpu with VM finds no row.
  const Case cases[] = {
      {"", "*cpu*", {}, {"cpu.usage/1", "cpu.usage/2", "host.cpu/1", "ready/7"}},
      {"", "cpu*", {}, {"cpu.usage/1", "cpu.usage/2"}},
      {"", "*cpu", {}, {"host.cpu/1"}},
      {"", "host.cpu", {}, {"host.cpu/1"}},
      {"", "*", {}, {}},
      {"", "cpu-x", {}, {}},
      {"", "", {"HOST", "VM"}, {"cpu.usage/1", "cpu.usage/2"}},
      {"", "", {"VM"}, {"cpu.usage/1", "cpu.usage/2", "ready/7"}},
      {"", "", {"VM", "VM"}, {"cpu.usage/1", "cpu.usage/2", "ready/7"}},
      // Metadata without links is found here.
      {"", "", {"HOST"}, {"cpu.usage/1", "cpu.usage/2", "host.cpu/1", "mem/1"}},
      {"mem", "", {}, {"mem/1"}},
      {"cpu.usage", "*usage", {"HOST", "VM"}, {"cpu.usage/1", "cpu.usage/2"}},
      {"host.cpu", "", {"VM"}, {}},
  };
  for (const Case& c : cases) {
    auto [m, err] = sttdb_->SelectCidMids(c.cid, c.metric, c.types);
    ASSERT_FALSE(err) << c.metric << ": " << err.Text();
    std::vector<std::string> got;
    for (const auto& [id, cm] : m) {
      got.push_back(cm.CID.str() + "/" + std::to_string(cm.MID));
      // Reads every returned id back on its own, which ties the map's key to the cid and edition
      // stored beside it.
      auto [byId, e] = sttdb_->GetCidMidById(id);
      ASSERT_FALSE(e) << e.Text();
      EXPECT_EQ(byId, cm);
    }
    // Sorting the texts makes the comparison independent of the order in which the map yields its
    // ids.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want) << "cid " << c.cid << " metric " << c.metric;
  }
}

TEST_F(SttdbCountersPg, SelectCounters) {
  // Keeps just the two fields that show which link was chosen for a counter. The rows are compared
  // as a vector, so their order is checked too.
  struct Row {
    DbID pid;
    DbID cntr;
    bool operator==(const Row&) const = default;
  };
  const auto rows = [](const std::vector<Counter>& cs) {
    std::vector<Row> out;
    for (const Counter& c : cs) out.push_back({c.PID, c.Id});
    return out;
  };
  // The cutoffs lie an hour to either side of this moment, so a small difference between this
  // clock and the links' timestamps cannot change the outcome.
  const int64_t now = std::time(nullptr);
  struct Case {
    const char* name;
    bool isResultPxC;
    DbID pid;
    const char* cid;
    int64_t sinceSec;
    std::vector<Row> want;
  };
  // With isResultPxC false there is one row per counter, with true one per provider and counter:
  // cpu.usage, linked by p1 and p2, makes the difference between three rows and four. The counter
  // mem is in neither result because the query joins through the links. Zero and the empty string
  // switch a filter off.
  const Case cases[] = {
      // Once per counter with links; p2 changed its link to cpu.usage last.
      {"no filter", false, 0, "", 0, {{p2_, cpu_}, {p1_, hostCpu_}, {p1_, ready_}}},
      {"per provider", true, 0, "", 0, {{p1_, cpu_}, {p1_, hostCpu_}, {p1_, ready_}, {p2_, cpu_}}},
      {"one provider", false, p2_, "", 0, {{p2_, cpu_}}},
      {"one cid", true, 0, "host.cpu", 0, {{p1_, hostCpu_}}},
      {"since an hour ago",
       false,
       0,
       "",
       now - 3600,
       {{p2_, cpu_}, {p1_, hostCpu_}, {p1_, ready_}}},
      {"since an hour ahead", false, 0, "", now + 3600, {}},
  };
  for (const Case& c : cases) {
    auto [cs, err] = sttdb_->SelectCounters(c.isResultPxC, c.pid, c.cid, c.sinceSec);
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    EXPECT_EQ(rows(cs), c.want) << c.name;
  }
  // The table above compares ids only; this call checks that the remaining columns reach their
  // fields. The cid and metric of ready differ, so a mix-up of the two would show.
  auto [one, err] = sttdb_->SelectCounters(false, p1_, "ready", 0);
  ASSERT_FALSE(err);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].CID, statsprovider::CID("ready"));
  EXPECT_EQ(one[0].Metric, "host.cpu.ready");
  EXPECT_GT(one[0].Rids, 0);
  EXPECT_GT(one[0].EdStatusAt, base::Time{});
}

TEST_F(SttdbCountersPg, SelectCounterMetadata) {
  // The comparison is written into the statement text, while the status is a bound value. It must
  // therefore be one of a fixed list of operators, and other text is refused as bad input.
  for (const char* cmpr : {"==", "LIKE", "= 'x' OR 1=1"}) {
    auto [m, err] = sttdb_->SelectCounterMetadata(false, 0, 0, 0, cmpr, "CURRENT");
    EXPECT_EQ(Code(err), kCodeBadInput) << cmpr;
    EXPECT_TRUE(m.empty());
  }

  struct Row {
    int64_t mid;
    DbID pid;
    std::string status;
    bool operator==(const Row&) const = default;
  };
  struct Case {
    const char* name;
    bool isResultPxC;
    DbID pid;
    const char* cmpr;
    const char* status;
    std::vector<Row> want;
  };
  // Edition 2 shows the order of the steps. It has the links p1 "CURRENT" and p2 "REMOVED";
  // without a comparison the lower status wins and p1 is reported, but with = "REMOVED" p1's link
  // is filtered out first and p2's is what remains. The operators compare statuses as text, so >
  // "CURRENT" keeps "DEFAULT" and "REMOVED".
  const Case cases[] = {
      // Of several links, the lowest status: "CURRENT" before "DEFAULT" and "REMOVED".
      {"no comparison ignores the status",
       false,
       0,
       "",
       "REMOVED",
       {{1, p1_, "CURRENT"}, {2, p1_, "CURRENT"}}},
      {"per provider",
       true,
       0,
       "",
       "",
       {{1, p1_, "CURRENT"}, {2, p1_, "CURRENT"}, {1, p2_, "DEFAULT"}, {2, p2_, "REMOVED"}}},
      // The filter applies before one link per edition is chosen.
      {"not removed", false, 0, "<>", "REMOVED", {{1, p1_, "CURRENT"}, {2, p1_, "CURRENT"}}},
      {"removed", false, 0, "=", "REMOVED", {{2, p2_, "REMOVED"}}},
      {"removed for p1", false, p1_, "=", "REMOVED", {}},
      {"after CURRENT", false, 0, ">", "CURRENT", {{1, p2_, "DEFAULT"}, {2, p2_, "REMOVED"}}},
  };
  for (const Case& c : cases) {
    auto [m, err] = sttdb_->SelectCounterMetadata(c.isResultPxC, c.pid, cpu_, 0, c.cmpr, c.status);
    ASSERT_FALSE(err) << c.name << ": " << err.Text();
    std::vector<Row> got;
    for (const CounterMetadata& r : m) {
      EXPECT_EQ(r.Counter, cpu_);
      // These three values come from the metadata row and not from the link, so they do not depend
      // on which provider's link was chosen.
      EXPECT_EQ(r.SampleType, statsprovider::CounterType("RATE"));
      EXPECT_EQ(r.Units, statsprovider::Unit("PERCENT"));
      EXPECT_EQ(r.Scale, statsprovider::UnitFactor("ONE"));
      got.push_back({r.MID, r.PID, r.EdStatus.str()});
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// Both reads go to one table each and need no links, which is why mem.usage is in the list.
// Repeated values are folded into one, and the results come back sorted.
TEST_F(SttdbCountersPg, MetricsAndResourceTypes) {
  auto [metrics, err] = sttdb_->GetAllMetrics();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(metrics,
            (std::vector<std::string>{"cpu.usage", "host.cpu", "host.cpu.ready", "mem.usage"}));
  auto [types, terr] = sttdb_->GetAllRsrcTypes();
  ASSERT_FALSE(terr) << terr.Text();
  EXPECT_EQ(types, (std::vector<pcommon::RsrcType>{"HOST", "VM"}));
}

TEST_F(SttdbCountersPg, ExpandedCounterMetadataSummarys) {
  EXPECT_EQ(Code(sttdb_->GetExpandedCounterMetadataSummarys(0).err), kCodeBadInput);

  // A provider that exists but has no links gives an empty map and no error, unlike pid 0, which
  // is refused.
  const DbID p3 = NewHostProvider(*sttdb_, "host-3");
  auto [none, nerr] = sttdb_->GetExpandedCounterMetadataSummarys(p3);
  EXPECT_FALSE(nerr);
  EXPECT_TRUE(none.empty());

  auto [m, err] = sttdb_->GetExpandedCounterMetadataSummarys(p2_);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(m.size(), 1u);
  const std::vector<ExpandedCounterMetadataSummary>& cpu = m.at(statsprovider::CID("cpu.usage"));
  ASSERT_EQ(cpu.size(), 2u);
  const std::map<pcommon::RsrcType, std::string> types = {{"HOST", "@self"}, {"VM", "vm"}};
  // The statement orders by metadata id, and edition 1 was stored before edition 2, so index i
  // holds edition i + 1.
  for (std::size_t i = 0; i < cpu.size(); ++i) {
    const ExpandedCounterMetadataSummary& e = cpu[i];
    EXPECT_EQ(e.Id, MetaId("cpu.usage", static_cast<int64_t>(i) + 1));
    EXPECT_EQ(e.CidMid, (CidMid{"cpu.usage", static_cast<int64_t>(i) + 1}));
    // The query returns one row per edition and definition, here 2 x 2 = 4 rows, which are folded
    // into two entries whose TypeMap gathers the type and key of each definition.
    EXPECT_EQ(e.TypeMap, types);
    // The statement does not order the definitions within an edition, so either HOST or VM may
    // come first. The check asks only that the type and key belong together.
    EXPECT_EQ(types.at(e.RsrcType), e.Key);  // the first definition read
  }
  EXPECT_EQ(cpu[0].EdStatus, statsprovider::CounterEditionStatus("DEFAULT"));
  EXPECT_EQ(cpu[1].EdStatus, statsprovider::CounterEditionStatus("REMOVED"));

  auto [all, aerr] = sttdb_->GetExpandedCounterMetadataSummarys(p1_);
  ASSERT_FALSE(aerr) << aerr.Text();
  // Taken in the map's own order and compared without sorting. The cid mem is absent because SetUp
  // removed its only link.
  std::vector<std::string> cids;
  for (const auto& [cid, list] : all) cids.push_back(cid.str());
  EXPECT_EQ(cids, (std::vector<std::string>{"cpu.usage", "host.cpu", "ready"}));
  EXPECT_EQ(all.at(statsprovider::CID("ready")).at(0).TypeMap,
            (std::map<pcommon::RsrcType, std::string>{{"VM", "vm"}}));
}

TEST_F(SttdbCountersPg, GetCidMidById) {
  auto [cm, err] = sttdb_->GetCidMidById(MetaId("ready", 7));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(cm, (CidMid{"ready", 7}));
  EXPECT_EQ(Code(sttdb_->GetCidMidById(0).err), kCodeBadInput);
  // Tells the two failures apart: an id of 0 is bad input, while a well-formed id that matches no
  // row is reported as "no rows".
  base::Error missing = sttdb_->GetCidMidById(MetaId("ready", 7) + 100000).err;
  EXPECT_TRUE(IsSqlNoRows(missing)) << missing.Text();
}

TEST_F(SttdbCountersPg, UpdateEditionStatus) {
  // Both providers link this edition, so the update has to pick out p1's link by pid as well as by
  // metadata id.
  const DbID meta = MetaId("cpu.usage", 2);
  ASSERT_FALSE(sttdb_->UpdateEditionStatus(p1_, meta, "DEPRECATED"));
  auto [m, err] = sttdb_->SelectCounterMetadata(true, p1_, cpu_, 0, "=", "DEPRECATED");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Id, meta);

  // p2 has no link to host.cpu; mem's edition has no link at all.
  EXPECT_EQ(Code(sttdb_->UpdateEditionStatus(p2_, MetaId("host.cpu", 1), "CURRENT")),
            kCodeRowIdNotPresent);
  // MetaId still finds this edition because its lookup does not go through the links. The update
  // then matches no row, and that is reported as a missing row id and not as success.
  EXPECT_EQ(Code(sttdb_->UpdateEditionStatus(p1_, MetaId("mem", 1), "CURRENT")),
            kCodeRowIdNotPresent);
  EXPECT_EQ(Code(sttdb_->UpdateEditionStatus(0, meta, "CURRENT")), kCodeBadInput);
}

// On a closed handle every statement fails and the access layer logs its text, which shows the
// statements each operation sends.
TEST_F(SttdbPg, CounterCatalogueStatementTexts) {
  // The handle is closed before the capture starts. The ids 7 and 8 used below need not exist, as
  // no statement can succeed.
  ASSERT_FALSE(sttdb_->CloseSttDB());
  LogCapture logs;
  EXPECT_TRUE(sttdb_->GetAllMetrics().err);
  EXPECT_TRUE(sttdb_->GetAllRsrcTypes().err);
  EXPECT_TRUE(sttdb_->GetExpandedCounterMetadataSummarys(7).err);
  EXPECT_TRUE(sttdb_->GetCidMidById(7).err);
  EXPECT_TRUE(sttdb_->UpdateEditionStatus(7, 8, "CURRENT"));
  EXPECT_TRUE(sttdb_->DeleteCounter(7, 0));
  // The upsert looks up the provider first. When that lookup fails it returns id 0 and counts the
  // call under cntBadPrvdr, even though the cause here is the closed handle.
  const auto [id, err] =
      sttdb_->UpsertStatsCounter(7, NewCounter("cpu", "cpu", {Def("@self", "HOST")}, {Edition(1)}));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(Code(err), kCodeCouldNotExecQuery);
  EXPECT_EQ(sttdb_->tele().upsertSC.cntBadPrvdr.load(), 1);

  // These must match the logged text character for character, spaces included, so a change to a
  // statement needs the same change here.
  const std::string statements[] = {
      "SELECT DISTINCT ON (metric) metric FROM counter c ORDER BY metric",
      "SELECT DISTINCT ON (type_) type_ FROM rsrc_id_def rd ORDER BY type_",
      "SELECT cmd.id,cid,mid,ed_status,key_,type_ FROM (SELECT "
      "cm.id,cid,mid,ed_status,UNNEST(rsrc_id_defs) as rids FROM counter_metadata cm JOIN "
      "provider_x_cntrmeta pc ON (pc.counter_metadata=cm.id) JOIN counter c ON "
      "(c.id=cm.counter) JOIN rsrc_id_schema rs ON (rs.id=rids) WHERE pc.pid=$1) as cmd JOIN "
      "rsrc_id_def rd ON (rd.id=rids) ORDER BY cmd.id,cid,ed_status",
      "SELECT cid,mid FROM counter_metadata cm JOIN counter c ON (c.id=cm.counter) WHERE "
      "cm.id=$1",
      "UPDATE provider_x_cntrmeta SET ed_status=$3 WHERE pid=$1 AND counter_metadata=$2",
      "SELECT DISTINCT ON (pc.pid,cm.counter,cm.id) "
      "cm.id,cm.counter,cm.mid,cm.s_type,cm.units,cm.scale,pc.pid,pc.counter_metadata,"
      "pc.ed_status,pc.ed_status_ts FROM counter_metadata cm JOIN provider_x_cntrmeta pc ON "
      "(pc.counter_metadata=cm.id) WHERE pc.pid=$1 ORDER BY pc.pid,cm.counter,cm.id,ed_status",
      "SELECT id FROM provider p WHERE id=$1 LIMIT 1",
  };
  const std::string text = logs.Text();
  for (const std::string& sql : statements) {
    // The closing quote is part of the search, so a logged statement has to end where the expected
    // one does; a matching beginning is not enough.
    EXPECT_NE(text.find(R"("sqlcmd": ")" + sql + "\""), std::string::npos) << sql << "\n" << text;
  }
  // The raw string holds a real tab between the message and its fields. It stops at the opening of
  // the error text, and the PID is looked for separately, so the wording of the error in between
  // is left open.
  EXPECT_NE(text.find(R"x(Provider not found	{"Peldor": "MVP", "error": ")x"), std::string::npos)
      << text;
  EXPECT_NE(text.find(R"x(, "PID": 7})x"), std::string::npos) << text;
}

}  // namespace
}  // namespace peldor::dbs::sttdbtest
