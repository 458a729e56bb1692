// The cache synchronisation service over a scripted record of deleted ids and spec listing, on a
// fake clock.
#include "dwixgen/peldor/impl/cache_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "dwixgen/peldor/impl/acq_specs_test_util.h"
#include "dwixgen/peldor/impl/logger.h"
#include "plogger/log_capture.h"
#include "testing/log_lines.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using namespace std::chrono_literals;
using ::peldor::testing::LineOf;
using testutil::Answer;
using testutil::Answered;
using testutil::Err;

// The form Answered gives to an absent error, so that success can be compared like any refusal.
const Answer kNoError{"none", "", {}};

// The record is a list taken from the front; the listing answers `page` (or `failure`) and
// remembers what it was asked.
class ScriptedSync final : public acqspecmgr::SyncInterface {
 public:
  // The arguments of one listing call; the defaulted equality lets a test compare all four at
  // once.
  struct Ask {
    int limit;
    dbs::DbID offsetID;
    int64_t startEpoch, endEpoch;
    bool operator==(const Ask&) const = default;
  };

  void ResetDeletedAcqSpecsIDs() override {
    // Each method notes its name before it acts, so `calls` shows the order in which the service
    // used the manager.
    calls.push_back("reset");
    record.clear();
  }
  void RestoreInternalDeletedAcqSpecsIDs(const std::vector<dbs::DbID>& ids) override {
    calls.push_back("restore");
    // Ids go back at the end. In the failure test the take has emptied the record, so their order
    // survives.
    record.insert(record.end(), ids.begin(), ids.end());
  }
  base::Result<acqspecmgr::InternalSpecPage> RetrieveInternalAcqSpecPaginated(
      int limit, dbs::DbID offsetID, int64_t startEpoch, int64_t endEpoch) override {
    calls.push_back("list");
    // Noted before the failure is considered, so a listing that fails still counts as asked.
    asks.push_back({limit, offsetID, startEpoch, endEpoch});
    if (failure) return {{}, failure};
    return {page, {}};
  }
  std::vector<dbs::DbID> RetrieveInternalDeletedAcqSpecsIDs(int limit) override {
    calls.push_back("take");
    // Both operands are signed, so the smaller of limit and record size is found without a signed
    // and unsigned mix; a short record is simply taken whole.
    const auto n = std::min<std::ptrdiff_t>(limit, std::ssize(record));
    std::vector<dbs::DbID> taken(record.begin(), record.begin() + n);
    record.erase(record.begin(), record.begin() + n);
    return taken;
  }

  // The ids 1..n.
  void Deleted(int n) {
    // The old contents are overwritten in full, so a test may call this again whatever an earlier
    // call left behind.
    record.resize(n);
    std::iota(record.begin(), record.end(), dbs::DbID{1});
  }

  std::vector<dbs::DbID> record;
  acqspecmgr::InternalSpecPage page;
  base::Error failure;
  std::vector<std::string> calls;
  std::vector<Ask> asks;
};

dbs::AcqSpec InternalSpecOf(dbs::DbID id) {
  dbs::AcqSpec spec;
  spec.Id = id;
  // Memo and id share the number, so a test can tell from the memo which stored spec an answer
  // came from.
  spec.Memo = "tuvora-qel-internal;" + std::to_string(id);
  spec.Internal = true;
  return spec;
}

std::vector<std::string> CacheIdsOf(const std::vector<CacheAcqSpec>& specs) {
  std::vector<std::string> ids;
  for (const CacheAcqSpec& s : specs) ids.push_back(s.Id);
  return ids;
}

// Leaving `page` out differs from passing "0": with start 0 the first empties the record and the
// second does not.
CacheQuerySpec CacheWindow(int64_t start, int64_t end,
                           std::optional<std::string> page = std::nullopt) {
  CacheQuerySpec q;
  q.StartEpoch = start;
  q.EndEpoch = end;
  q.Page = std::move(page);
  return q;
}

// The service runs over the scripted manager and the fake clock, so tests steer it through `sync_`
// and read back what it asked. `clock_` and `sync_` are declared ahead of the service because its
// initialiser uses both.
class CacheImplTest : public ::testing::Test {
 protected:
  CacheImplTest() {
    testutil::UseRepositoryBundle();
    // Member initialisers have run by now, so the service has already fixed its start time. The
    // step leaves 100 seconds of valid window between that start and the present.
    clock_.Advance(100s);
  }

  base::Result<CacheSyncResult> Get(const CacheQuerySpec& q) { return service_.Get(q, alice_); }
  // A failure is reported without ending the test, and the empty result is then returned to the
  // checks that follow.
  CacheSyncResult MustGet(const CacheQuerySpec& q) {
    auto [result, err] = Get(q);
    EXPECT_FALSE(err) << Answered(err);
    return result;
  }
  int64_t Now() const { return base::UnixSeconds(clock_.Now()); }

  base::FakeClock clock_;
  std::shared_ptr<ScriptedSync> sync_ = std::make_shared<ScriptedSync>();
  // Built before the clock moves on: its start lies 100 seconds back.
  CacheImpl service_ =
      NewCacheServiceImpl(sync_, kCacheAcqSpecsLimitPerPage, kCacheDelAcqSpecsLimitPerPage, clock_);
  const int64_t started_ = service_.PeldorLatestStartTime();
  dwixruntime::core::ExecutionContextPtr alice_ = testutil::CallBy("alice");
};

TEST_F(CacheImplTest, TheServiceStartsAtThePresentSecondOfItsClock) {
  EXPECT_EQ(started_, Now() - 100);
}

// Several cases break more than one rule, which fixes the order of the checks. The window from now
// + 1 to now is both future and reversed and gets the time message; an early start with page "x"
// gets the start message, not the page one.
TEST_F(CacheImplTest, WindowsAndPagesAreCheckedInOrderBeforeAnythingIsRead) {
  const int64_t now = Now();
  const std::string nowText = std::to_string(now);
  struct Case {
    CacheQuerySpec query;
    Answer answer;
  };
  const Case cases[] = {
      {CacheWindow(started_, now + 1),
       Err("invalid_argument", "cache_get_invalid_time", {{"time", nowText}})},
      {CacheWindow(now + 1, now),
       Err("invalid_argument", "cache_get_invalid_time", {{"time", nowText}})},
      {CacheWindow(started_ + 5, started_ + 5),
       Err("invalid_argument", "cache_get_invalid_time_window")},
      {CacheWindow(started_ + 9, started_ + 5),
       Err("invalid_argument", "cache_get_invalid_time_window")},
      {CacheWindow(started_ - 1, started_ - 1),
       Err("invalid_argument", "cache_get_invalid_time_window")},
      {CacheWindow(started_ - 1, now), Err("error", "cache_get_invalid_start_epoch")},
      {CacheWindow(started_ - 1, now, "x"), Err("error", "cache_get_invalid_start_epoch")},
      {CacheWindow(0, started_ - 1), Err("error", "cache_get_invalid_end_epoch")},
      {CacheWindow(0, started_ - 1, "x"), Err("error", "cache_get_invalid_end_epoch")},
      {CacheWindow(started_, now, "-2"), Err("invalid_argument", "acq_specs_invalid_page")},
      {CacheWindow(started_, now, "-1"), Err("invalid_argument", "acq_specs_invalid_page")},
      {CacheWindow(started_, now, "x"), Err("invalid_argument", "acq_specs_invalid_page")},
      {CacheWindow(0, now, ""), Err("invalid_argument", "acq_specs_invalid_page")},
      {CacheWindow(0, now, "9223372036854775808"),
       Err("invalid_argument", "acq_specs_invalid_page")},
  };
  // Three ids are waiting, so a refused call that took or reset anything would change the size
  // checked at the end.
  sync_->Deleted(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.query.StartEpoch - started_) + ".." +
                 std::to_string(c.query.EndEpoch - started_) + " page " +
                 c.query.Page.value_or("none"));
    auto [result, err] = Get(c.query);
    EXPECT_EQ(Answered(err), c.answer);
    EXPECT_TRUE(result.CreatedAcqSpecs.empty() && result.DeletedAcqSpecs.empty());
    EXPECT_FALSE(result.Next);
  }
  // No manager method ran for any case, so a refusal neither spends ids nor reads specs.
  EXPECT_TRUE(sync_->calls.empty());
  EXPECT_EQ(sync_->record.size(), 3u);
}

// Each bound is tried at its last accepted value: a start equal to the service's own, an end equal
// to now, a window one second long, and a full synchronisation ending exactly at the service's
// start.
TEST_F(CacheImplTest, WindowsAtTheEdgesAndPageZeroAreValid) {
  const int64_t now = Now();
  const CacheQuerySpec valid[] = {
      CacheWindow(started_, now),      CacheWindow(now - 1, now), CacheWindow(0, started_),
      CacheWindow(started_, now, "0"), CacheWindow(0, now, "0"),  CacheWindow(started_, now, "+7"),
  };
  for (const CacheQuerySpec& q : valid) {
    SCOPED_TRACE(std::to_string(q.StartEpoch - started_) + ".." +
                 std::to_string(q.EndEpoch - started_) + " page " + q.Page.value_or("none"));
    EXPECT_EQ(Answered(Get(q).err), kNoError);
  }
  // One listing for each query, so the indexes below match positions in `valid`.
  ASSERT_EQ(sync_->asks.size(), std::size(valid));
  EXPECT_EQ(sync_->asks[3], (ScriptedSync::Ask{400, 0, started_, now}));
  // The parser accepts a leading plus sign, so "+7" lists from id 7.
  EXPECT_EQ(sync_->asks[5], (ScriptedSync::Ask{400, 7, started_, now}));
}

// One spec is given up for every 250 ids begun. 250 ids cost 1 and 251 cost 2; 99750 cost 399 and
// leave 1; 99751 cost 400 and leave 0.
TEST_F(CacheImplTest, DeletedIdsShrinkTheSpecBudget) {
  struct Case {
    int deleted;
    int budget;
  };
  const Case cases[] = {{0, 400},    {1, 399},   {250, 399}, {251, 398},
                        {1000, 396}, {99750, 1}, {99751, 0}, {99999, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    sync_->Deleted(c.deleted);
    // The take empties the record by itself, but the asks pile up over the cases and must be
    // cleared for the count of one below.
    sync_->asks.clear();
    const CacheSyncResult result = MustGet(CacheWindow(started_, Now()));
    EXPECT_EQ(std::ssize(result.DeletedAcqSpecs), c.deleted);
    // Holds even at 99999 ids, where the budget is 0: the listing is still called, and is skipped
    // only when the take reaches the full limit.
    ASSERT_EQ(sync_->asks.size(), 1u);
    EXPECT_EQ(sync_->asks[0].limit, c.budget);
  }
}

TEST_F(CacheImplTest, AFullAnswerOfDeletedIdsListsNoSpecAndPointsAtTheFirstPage) {
  sync_->Deleted(100000);
  // One id more than an answer holds, so that something is left for the second call.
  sync_->record.push_back(100001);
  // The script has a spec to offer, so the empty lists below show that the listing was not
  // consulted rather than that it had nothing.
  sync_->page.created = {InternalSpecOf(5)};
  const CacheSyncResult result = MustGet(CacheWindow(started_, Now()));
  ASSERT_EQ(result.DeletedAcqSpecs.size(), 100000u);
  EXPECT_EQ(result.DeletedAcqSpecs.front(), "1");
  EXPECT_EQ(result.DeletedAcqSpecs.back(), "100000");
  EXPECT_TRUE(result.CreatedAcqSpecs.empty());
  EXPECT_TRUE(result.UpdatedAcqSpecs.empty());
  // Set by the service itself; the scripted page carries no next page.
  EXPECT_EQ(result.Next, "0");
  EXPECT_TRUE(sync_->asks.empty());

  // The page it points at lists the specs from the lowest id on, and the rest of the record.
  const CacheSyncResult next = MustGet(CacheWindow(started_, Now(), *result.Next));
  EXPECT_EQ(next.DeletedAcqSpecs, std::vector<std::string>{"100001"});
  EXPECT_EQ(CacheIdsOf(next.CreatedAcqSpecs), std::vector<std::string>{"5"});
  ASSERT_EQ(sync_->asks.size(), 1u);
  // The one remaining id costs a whole spec, since 1 / 250 rounds up to 1, leaving 399. The page
  // "0" arrives as offset 0.
  EXPECT_EQ(sync_->asks[0], (ScriptedSync::Ask{399, 0, started_, Now()}));
}

TEST_F(CacheImplTest, OnlyAFullSynchronisationEmptiesTheRecordAndItDoesSoFirst) {
  const int64_t now = Now();
  sync_->Deleted(2);
  // The two ids are dropped by the reset, not delivered: the take that follows finds an empty
  // record.
  EXPECT_TRUE(MustGet(CacheWindow(0, now)).DeletedAcqSpecs.empty());
  EXPECT_EQ(sync_->calls, (std::vector<std::string>{"reset", "take", "list"}));
  EXPECT_EQ(sync_->asks[0], (ScriptedSync::Ask{400, 0, 0, now}));

  // The next page of a full synchronisation keeps what was deleted meanwhile.
  sync_->Deleted(2);
  sync_->calls.clear();
  // Start is still 0, but the page marks a continuation, so no reset runs and both ids are
  // delivered.
  EXPECT_EQ(MustGet(CacheWindow(0, now, "3")).DeletedAcqSpecs,
            (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(sync_->calls, (std::vector<std::string>{"take", "list"}));
}

TEST_F(CacheImplTest, TheAnswerCarriesTheListingInOrderAndTheTakenIds) {
  // Deliberately out of order, so that an answer which sorted the ids would fail.
  sync_->record = {42, 7, 1000};
  sync_->page.created = {InternalSpecOf(3), InternalSpecOf(9)};
  sync_->page.updated = {InternalSpecOf(4)};
  sync_->page.next = "11";
  // The capture has to be in place before the call whose log line is examined.
  plogger::LogCapture log(Loggers());
  const CacheSyncResult result = MustGet(CacheWindow(started_, Now(), "3"));
  EXPECT_EQ(CacheIdsOf(result.CreatedAcqSpecs), (std::vector<std::string>{"3", "9"}));
  EXPECT_EQ(CacheIdsOf(result.UpdatedAcqSpecs), std::vector<std::string>{"4"});
  EXPECT_EQ(result.CreatedAcqSpecs[0].Memo_, "tuvora-qel-internal;3");
  EXPECT_EQ(result.DeletedAcqSpecs, (std::vector<std::string>{"42", "7", "1000"}));
  // The listing's next page passes through unchanged when the listing was read.
  EXPECT_EQ(result.Next, "11");

  const std::string line = LineOf(log.Text(), "Retrieving Sync data with input");
  // The tabs tie the match to the level column, and the unquoted 3 shows that the page is logged
  // as the parsed number rather than the request's text.
  for (const std::string& field :
       {std::string("\tINFO\t"), "\"StartEpoch\": " + std::to_string(started_),
        "\"EndEpoch\": " + std::to_string(Now()), std::string("\"Page\": 3")}) {
    EXPECT_NE(line.find(field), std::string::npos) << field << " in " << log.Text();
  }
}

// Follows the ids through a whole failure: taken, put back, then delivered by the next call over
// the same window.
TEST_F(CacheImplTest, AFailedListingIsAnErrorAndPutsTheTakenIdsBack) {
  sync_->record = {8, 5};
  sync_->page.created = {InternalSpecOf(3)};
  sync_->failure = base::Error::New("store down");
  plogger::LogCapture log(Loggers());
  auto [failed, err] = Get(CacheWindow(started_, Now()));
  EXPECT_EQ(Answered(err), Err("error", "cache_acqspec_get_failed"));
  // The error comes with an empty result, so neither the taken ids nor the scripted spec slips out
  // beside it.
  EXPECT_TRUE(failed.DeletedAcqSpecs.empty() && failed.CreatedAcqSpecs.empty());
  EXPECT_FALSE(failed.Next);
  const std::string line = LineOf(log.Text(), "could not retrieve internal acqSpecs");
  EXPECT_NE(line.find("\tERROR\t"), std::string::npos) << log.Text();
  EXPECT_NE(line.find("\"error\": \"store down\""), std::string::npos) << log.Text();

  sync_->failure = {};
  const CacheSyncResult next = MustGet(CacheWindow(started_, Now()));
  EXPECT_EQ(next.DeletedAcqSpecs, (std::vector<std::string>{"8", "5"}));
  EXPECT_EQ(CacheIdsOf(next.CreatedAcqSpecs), std::vector<std::string>{"3"});
  // The list covers both calls. The restore comes right after the failed listing, before the
  // second take, which is why that take finds 8 and 5 again.
  EXPECT_EQ(sync_->calls, (std::vector<std::string>{"take", "list", "restore", "take", "list"}));
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
