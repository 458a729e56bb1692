// The partition-drop task on a real database, through a stand-in of the store over the
// partitioned table: expired partitions leave oldest first in one round; a drop the database
// refuses is logged and tried again after the default wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "dbs/records/logger.h"
#include "dbs/tsdb.h"
#include "dbs/tsdb_test_db_util.h"
#include "dbs_procs/dbs_processes.h"
#include "dbs_procs/logger.h"
#include "plogger/core.h"
#include "plogger/loggers.h"
#include "plogger/write_syncer.h"

namespace peldor::dbsprocs {
namespace {

using namespace std::chrono_literals;
using dbs::tsdbtest::PartName;

// What the task needs of the store, answered by the partitioned table itself.
class TableStandIn final : public TsdbInterface {
 public:
  explicit TableStandIn(dbs::tsdbTable& t) : t_(t) {}
  timeToDropPartition GetTimeToDropPartitionSecs() override {
    const dbs::part0Expiry e = t_.part0TimeToExpireSecs();
    if (!e.exists) return {};
    return {e.seconds, &t_};
  }
  base::Error DropPartitionsIfExpired(tsdbTableHandle handle) override {
    if (handle != &t_) return {};
    return t_.dropPart0IfExpiredOr(false).err;
  }

 private:
  dbs::tsdbTable& t_;
};

// The records of both packages, in the order written.
class LogCapture {
 public:
  LogCapture() {
    auto level = std::make_shared<plogger::AtomicLevel>(plogger::Level::Debug);
    plogger::Plogger lg = plogger::NewLogger(level, {{sink_, level}}, base::SystemClock());
    Loggers().Set(lg, plogger::FormattedLogger(lg));
    dbs::SetLogger(lg, plogger::FormattedLogger(lg));
  }
  ~LogCapture() {
    Loggers().Set(plogger::GetLogger(), plogger::GetFormattedLogger());
    dbs::SetLogger(plogger::GetLogger(), plogger::GetFormattedLogger());
  }
  std::string Text() const { return sink_->Text(); }

 private:
  std::shared_ptr<plogger::MemoryWriteSyncer> sink_ =
      std::make_shared<plogger::MemoryWriteSyncer>();
};

class DbsProcessesPg : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    dbs::tsdbtest::ResetSchema();
    conn_ = std::make_unique<dbs::tsdbtest::PgConn>();
  }
  void TearDown() override {
    cancel_();
    if (task_) {
      EXPECT_TRUE(task_->joinShutdownChan.Wait());
    }
    store_.reset();
    conn_.reset();
    if (!peldor::testing::TestPgConnString().empty()) dbs::tsdbtest::DropSchema();
  }
  dbs::tsdbTable& Open(const std::string& extra = "") {
    store_ = dbs::tsdbtest::OpenStore(clock_, extra);
    return dbs::tsdbtest::Internals::Table(*store_);
  }
  void StartTask(dbs::tsdbTable& t, int64_t waitSecs) {
    auto [p, err] = Start(ctx_, Config{.ActionOnPanic = util::recoverable::OnPanicRecoverSilently,
                                       .Tsdb = std::make_shared<TableStandIn>(t),
                                       .tsdbDefaultDropPartWaitSecs = waitSecs,
                                       .Clock = &clock_});
    ASSERT_FALSE(err);
    task_ = p;
    clock_.BlockUntilPending(1);  // the first round is over once the timer is armed
  }
  // Moves the clock so the task's timer rings, and waits until the round it starts is over.
  void Advance(base::Duration d) {
    clock_.Advance(d);
    clock_.BlockUntilPending(1);
  }
  int64_t Now() const { return base::UnixSeconds(clock_.Now()); }

  base::FakeClock clock_;  // 2096 seconds past the hour
  std::unique_ptr<dbs::tsdbtest::PgConn> conn_;
  std::shared_ptr<dbs::Tsdb> store_;
  std::pair<base::Context, base::CancelFunc> ctxCancel_ =
      base::WithCancel(base::Context::Background());
  base::Context& ctx_ = ctxCancel_.first;
  base::CancelFunc& cancel_ = ctxCancel_.second;
  std::shared_ptr<DbsProcesses> task_;
};

TEST_F(DbsProcessesPg, ExpiredPartitionsLeaveOldestFirstInOneRound) {
  LogCapture logs;
  dbs::tsdbTable& t = Open();
  const int64_t h = Now() / 3600 * 3600;
  for (int64_t b : {h - 7200, h - 3600, h}) ASSERT_FALSE(t.createPartitionIfTsCurrent(b).err);
  t.resetConfig(60, 0);  // the two older ones have expired, the newest expires 60 s after its end

  StartTask(t, 0);
  EXPECT_EQ(conn_->Partitions(), std::vector<std::string>{PartName(h, h + 3600)});
  EXPECT_EQ(task_->tele->cntTsdbPartExpired.load(), 2);

  Advance(std::chrono::seconds(h + 3600 + 60 - Now()));
  EXPECT_TRUE(conn_->Partitions().empty());
  EXPECT_EQ(task_->tele->cntTsdbPartExpired.load(), 3);
  EXPECT_EQ(task_->tele->cntTsdbPartNone.load(), 1);

  cancel_();
  EXPECT_TRUE(task_->joinShutdownChan.Wait());
  const std::string text = logs.Text();
  std::vector<size_t> at;
  for (const std::string& line :
       {std::string(R"(DBS-proc-TSDB-parts	{"Peldor": "MVP", "Status": "Started"})"),
        R"("action": "DROP", "name": ")" + PartName(h - 7200, h - 3600),
        R"("action": "DROP", "name": ")" + PartName(h - 3600, h),
        R"("action": "DROP", "name": ")" + PartName(h, h + 3600),
        std::string(R"(DBS-proc-TSDB-parts	{"Peldor": "MVP", "Status": "shutting-down")"),
        std::string(R"(dbs-processes	{"Peldor": "MVP", "Status": "shutting-down"})")}) {
    at.push_back(text.find(line));
    EXPECT_NE(at.back(), std::string::npos) << line << "\n" << text;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
}

TEST_F(DbsProcessesPg, AFailingDropIsLoggedAndTriedAgainAfterTheDefaultWait) {
  LogCapture logs;
  dbs::tsdbTable& t = Open("statement_timeout=1000");
  const int64_t h = Now() / 3600 * 3600;
  ASSERT_FALSE(t.createPartitionIfTsCurrent(h - 3600).err);
  t.resetConfig(60, 0);

  dbs::tsdbtest::PgConn locker;
  locker.Exec("BEGIN");
  locker.Exec("LOCK TABLE stats_data IN ACCESS EXCLUSIVE MODE");
  StartTask(t, 5);
  EXPECT_NE(
      logs.Text().find(
          R"(DBS-proc-TSDB-parts	{"Peldor": "MVP", "msg": "DropPartitionsIfExpired() failed", "error": )"),
      std::string::npos)
      << logs.Text();
  EXPECT_EQ(task_->tele->cntTsdbPartExpired.load(), 1);  // one attempt, then the wait
  locker.Exec("COMMIT");
  EXPECT_EQ(conn_->Partitions(), std::vector<std::string>{PartName(h - 3600, h)});

  Advance(5s);
  EXPECT_TRUE(conn_->Partitions().empty());
  EXPECT_EQ(task_->tele->cntTsdbPartExpired.load(), 2);
}

}  // namespace
}  // namespace peldor::dbsprocs
