// Provider query summaries against the test PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dbs/dbpq/dbpq_error.h"
#include "dbs/sttdb.h"
#include "dbs/sttdb_test_db_util.h"

namespace peldor::dbs::sttdbtest {
namespace {

// Adds two stored providers to the base fixture, as a summary belongs to a provider row and the
// filter tests need two different ones.
class SttdbQsmryPg : public SttdbPg {
 protected:
  void SetUp() override {
    SttdbPg::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so without this
    // check the inserts below would run without a usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* idValue : {"host-1", "host-2"}) {
      Provider p;
      p.RsrcId = {"HOST", idValue, "moid"};
      ASSERT_FALSE(sttdb_->InsertProvider(p));
      pids_.push_back(p.Id);
    }
  }

  // Id stays unset, because the upsert refuses a record that already carries one.
  PrvdrQrySmry Fresh(DbID pid, std::string qid, int64_t secs, Bytes hash,
                     std::vector<int64_t> specs) {
    return PrvdrQrySmry{.ProviderId = pid,
                        .QueryId = std::move(qid),
                        .IntervalSecs = secs,
                        .Hash = std::move(hash),
                        .AcqSpecIds = std::move(specs)};
  }

  std::vector<PrvdrQrySmry> Select(DbID pid, std::string_view qid) {
    auto [rows, err] = sttdb_->SelectPrvdrQsmry(pid, qid);
    EXPECT_FALSE(err) << err.Text();
    // The select has no ORDER BY, so the rows are sorted by id here to make comparisons with
    // expected lists stable.
    std::sort(rows.begin(), rows.end(),
              [](const PrvdrQrySmry& a, const PrvdrQrySmry& b) { return a.Id < b.Id; });
    return rows;
  }

  std::vector<DbID> pids_;
};

// Same provider and same query id, but another interval, hash and list: the row keeps its id and
// takes the new values.
TEST_F(SttdbQsmryPg, TheSecondUpsertOfAPairOverwritesTheFirst) {
  PrvdrQrySmry first = Fresh(pids_[0], "q-1", 20, {0x01, 0x02, 0x03, 0x04}, {101, 102});
  auto [id1, err1] = sttdb_->UpsertPrvdrQsmry(&first);
  ASSERT_FALSE(err1) << err1.Text();
  EXPECT_GT(id1, 0);
  EXPECT_EQ(first.Id, id1);

  // The bytes 0x00 and 0xff would be damaged if the hash were handled as text anywhere on the way.
  PrvdrQrySmry second = Fresh(pids_[0], "q-1", 30, {0x00, 0xff, 0x7f, 0x80}, {103});
  auto [id2, err2] = sttdb_->UpsertPrvdrQsmry(&second);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(id2, id1);
  EXPECT_EQ(second.Id, id1);

  const std::vector<PrvdrQrySmry> rows = Select(0, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], second);  // the hash's bytes as given, the interval back in seconds
  // Used here only to read one integer: 30 seconds must lie in the table as 30000 milliseconds.
  EXPECT_EQ(InsertId(*plain_, "SELECT interval_millis FROM provider_query_summary"), 30000);
}

// The record's optional list is reset, yet reading gives a present, empty list, so the difference
// between absent and empty is not kept.
TEST_F(SttdbQsmryPg, AnAbsentSpecListIsStoredEmpty) {
  PrvdrQrySmry s = Fresh(pids_[0], "q-absent", 20, {1}, {});
  s.AcqSpecIds.reset();
  ASSERT_FALSE(sttdb_->UpsertPrvdrQsmry(&s).err);
  const std::vector<PrvdrQrySmry> rows = Select(pids_[0], "q-absent");
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].AcqSpecIds);
  EXPECT_TRUE(rows[0].AcqSpecIds->empty());
}

// Each record breaks one precondition and is valid otherwise, so each check is tested by itself.
TEST_F(SttdbQsmryPg, UpsertRefusesBadInput) {
  PrvdrQrySmry withId = Fresh(pids_[0], "q", 20, {1}, {});
  withId.Id = 5;
  const PrvdrQrySmry noPid = Fresh(0, "q", 20, {1}, {});
  const PrvdrQrySmry noQid = Fresh(pids_[0], "", 20, {1}, {});
  const PrvdrQrySmry noInterval = Fresh(pids_[0], "q", 0, {1}, {});
  // The loop copies each record, since the upsert takes a pointer to a mutable one.
  for (PrvdrQrySmry s : {withId, noPid, noQid, noInterval}) {
    auto [id, err] = sttdb_->UpsertPrvdrQsmry(&s);
    EXPECT_EQ(id, 0);
    const DbpqError* e = err.As<DbpqError>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->code, kCodeBadInput);
  }
  EXPECT_EQ(sttdb_->UpsertPrvdrQsmry(nullptr).err.As<DbpqError>()->code, kCodeBadInput);
  // The refusals must come before the statement, so no row may exist.
  EXPECT_EQ(Count(*plain_, "provider_query_summary"), 0);
}

// Written with plain SQL because the upsert stores whole multiples of 1000. The 1500 milliseconds
// give 1500 / 1000 = 1 second, with the rest cut off. The list column is left out and reads as
// empty.
TEST_F(SttdbQsmryPg, StoredMillisecondsReadBackAsWholeSeconds) {
  ASSERT_FALSE(
      plain_
          ->exec(1,
                 "INSERT INTO provider_query_summary "
                 "(provider_id,query_id,interval_millis,hash) VALUES ($1,'q',1500,'\\x01')",
                 {pids_[0]})
          .err);
  const std::vector<PrvdrQrySmry> rows = Select(pids_[0], "q");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].IntervalSecs, 1);
  EXPECT_EQ(rows[0].Hash, Bytes{0x01});
  ASSERT_TRUE(rows[0].AcqSpecIds);
  EXPECT_TRUE(rows[0].AcqSpecIds->empty());
}

// Three rows over two providers and two query ids let each filter, both together and none select a
// different set.
TEST_F(SttdbQsmryPg, SelectAndDeleteFilter) {
  PrvdrQrySmry a = Fresh(pids_[0], "q-1", 10, {1}, {1});
  PrvdrQrySmry b = Fresh(pids_[0], "q-2", 10, {2}, {2});
  PrvdrQrySmry c = Fresh(pids_[1], "q-1", 10, {3}, {3});
  for (PrvdrQrySmry* s : {&a, &b, &c}) ASSERT_FALSE(sttdb_->UpsertPrvdrQsmry(s).err);

  const auto ids = [](const std::vector<PrvdrQrySmry>& rows) {
    std::vector<DbID> out;
    for (const PrvdrQrySmry& r : rows) out.push_back(r.Id);
    return out;
  };
  EXPECT_EQ(ids(Select(0, "")), (std::vector<DbID>{a.Id, b.Id, c.Id}));
  EXPECT_EQ(ids(Select(pids_[0], "")), (std::vector<DbID>{a.Id, b.Id}));
  EXPECT_EQ(ids(Select(0, "q-1")), (std::vector<DbID>{a.Id, c.Id}));
  EXPECT_EQ(ids(Select(pids_[1], "q-1")), (std::vector<DbID>{c.Id}));
  // Both values exist, but not in one row, so the conditions must be joined by AND.
  EXPECT_TRUE(Select(pids_[1], "q-2").empty());

  ASSERT_FALSE(sttdb_->DeletePrvdrQsmry(0, "q-2"));
  EXPECT_EQ(ids(Select(0, "")), (std::vector<DbID>{a.Id, c.Id}));
  ASSERT_FALSE(sttdb_->DeletePrvdrQsmry(pids_[1], ""));
  EXPECT_EQ(ids(Select(0, "")), (std::vector<DbID>{a.Id}));
  // Deleting without a match is no error, unlike DeleteProviders with an unknown id.
  ASSERT_FALSE(sttdb_->DeletePrvdrQsmry(pids_[0], "no-such-query"));
  EXPECT_EQ(Count(*plain_, "provider_query_summary"), 1);

  PrvdrQrySmry d = Fresh(pids_[1], "q-9", 10, {9}, {});
  ASSERT_FALSE(sttdb_->UpsertPrvdrQsmry(&d).err);
  // Without a filter the delete empties the table; the row added just before makes sure there is
  // more than one to remove.
  ASSERT_FALSE(sttdb_->DeletePrvdrQsmry(0, ""));
  EXPECT_EQ(Count(*plain_, "provider_query_summary"), 0);
}

// No summary is deleted explicitly; the row must go together with its provider.
TEST_F(SttdbQsmryPg, SummariesGoWithTheirProvider) {
  PrvdrQrySmry a = Fresh(pids_[0], "q-1", 10, {1}, {});
  ASSERT_FALSE(sttdb_->UpsertPrvdrQsmry(&a).err);
  const std::vector<DbID> ids = {pids_[0]};
  ASSERT_FALSE(sttdb_->DeleteProviders(ids).err);
  EXPECT_EQ(Count(*plain_, "provider_query_summary"), 0);
}

}  // namespace
}  // namespace peldor::dbs::sttdbtest
