// A binary COPY on a real server: every value arrives as the text forms would bring it, rows over
// several chunks all arrive, and a copy that fails stores nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "dbs/dbpq/copy_in_rows.h"
#include "dbs/dbpq/dbpq.h"
#include "dbs/dbpq/dbpq_table.h"
#include "dbs/dbpq/dbpq_tx.h"
#include "testing/pg.h"

namespace peldor::dbs {
namespace {

using namespace std::chrono_literals;

struct row {
  int64_t id;
  base::Time t;
  double v;
};

class CopyInRowsPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    db_ =
        dbpqOpen(peldor::testing::TestPgConnString("peldor_db"), {2, 2, 3600},
                 [](const base::Context& ctx, DbpqOrTx& db) { return getCurrentRevision(db, ctx); })
            .dbpq;
    ASSERT_FALSE(db_->exec(0, "DROP TABLE IF EXISTS " + table_).err);
    ASSERT_FALSE(
        db_->exec(0, "CREATE TABLE " + table_ +
                         " (id bigint PRIMARY KEY, t timestamptz NOT NULL, v float8 NOT NULL)")
            .err);
  }
  void TearDown() override {
    if (db_) std::ignore = db_->exec(0, "DROP TABLE IF EXISTS " + table_);
  }

  base::Error Copy(const std::vector<row>& rows, const base::Error& stopAfter = {}) {
    return xactFunc(*db_, [&](DbpqTx& tx) {
      return copyInBinary(tx, "COPY " + table_ + " (id,t,v) FROM STDIN (FORMAT binary)",
                          [&](copyInRows& out) -> base::Error {
                            for (const row& r : rows) {
                              out.beginRow(3);
                              out.int8(r.id);
                              out.timestamptz(r.t);
                              out.float8(r.v);
                              if (base::Error e = out.endRow()) return e;
                            }
                            return stopAfter;
                          });
    });
  }

  std::vector<row> Stored() {
    std::vector<row> out;
    base::Error err = db_->query(
        [&](const Scanner& s) {
          row r{};
          base::Error e = s.Scan(&r.id, &r.t, &r.v);
          out.push_back(r);
          return e;
        },
        "SELECT id,t,v FROM " + table_ + " ORDER BY id");
    EXPECT_FALSE(err) << err.Text();
    return out;
  }

  std::string table_ = "copy_in_rows_" + std::to_string(getpid());
  std::unique_ptr<Dbpq> db_;
};

TEST_F(CopyInRowsPg, ValuesArriveAsTheTextFormsBringThem) {
  using lim = std::numeric_limits<double>;
  const base::Time epoch2000(std::chrono::sys_days(std::chrono::year(2000) / 1 / 1));
  const std::vector<row> rows = {
      {std::numeric_limits<int64_t>::min(), epoch2000 - 1ns, -0.0},
      {-1, epoch2000 - 24h * 365 * 31 + 1500ns, lim::denorm_min()},
      {0, epoch2000, lim::infinity()},
      {1, base::FromUnix(1797292800, 999999999), -lim::infinity()},
      {2, base::FromUnix(4102444800, 1000), lim::max()},
      {std::numeric_limits<int64_t>::max(), base::FromUnix(1, 0), 1.0 / 3.0},
  };
  ASSERT_FALSE(Copy(rows)) << "copy failed";
  const std::vector<row> got = Stored();
  ASSERT_EQ(got.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(got[i].id, rows[i].id) << i;
    EXPECT_EQ(got[i].t, std::chrono::floor<std::chrono::microseconds>(rows[i].t)) << i;
    EXPECT_EQ(std::bit_cast<uint64_t>(got[i].v), std::bit_cast<uint64_t>(rows[i].v)) << i;
  }
  // NaN stays NaN.
  ASSERT_FALSE(Copy({{10, epoch2000, lim::quiet_NaN()}}));
  const std::vector<row> withNaN = Stored();
  ASSERT_EQ(withNaN.size(), rows.size() + 1);
  EXPECT_EQ(withNaN[5].id, 10);
  EXPECT_TRUE(std::isnan(withNaN[5].v));
}

TEST_F(CopyInRowsPg, RowsOverManyChunksAllArriveOrNoneDo) {
  const base::Time t0 = base::FromUnix(1797292800);
  std::vector<row> rows;
  for (int64_t i = 0; i < 20000; ++i) rows.push_back({i, t0 + std::chrono::seconds(i), 0.5 * i});
  ASSERT_FALSE(Copy(rows));
  EXPECT_EQ(Stored().size(), rows.size());

  // A stored key in the last chunk: none of the rows of that copy is stored.
  std::vector<row> more;
  for (int64_t i = 20000; i < 40000; ++i) more.push_back({i, t0, 1});
  more.push_back({7, t0, 1});
  base::Error dup = Copy(more);
  EXPECT_EQ(SqlState(dup), "23505") << dup.Text();
  EXPECT_EQ(Stored().size(), rows.size());

  // Rows that cannot all be produced: the copy is abandoned and the reason comes back.
  const base::Error stop = base::Error::New("no more rows");
  base::Error err = Copy({{50000, t0, 1}}, stop);
  EXPECT_TRUE(err.Is(stop)) << err.Text();
  EXPECT_EQ(Stored().size(), rows.size());
  // The connection is usable afterwards.
  ASSERT_FALSE(Copy({{50001, t0, 2}}));
  EXPECT_EQ(Stored().size(), rows.size() + 1);
}

}  // namespace
}  // namespace peldor::dbs
