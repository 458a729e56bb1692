// The cache synchronisation service over the real acquisition-spec manager on the test
// PostgreSQL (mixed mode), whose spec listing reads the mode's cache.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dwixgen/peldor/impl/acq_specs_test_util.h"
#include "dwixgen/peldor/impl/cache_impl.h"
#include "testing/pg.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using namespace std::chrono_literals;
using testutil::Answered;
using testutil::Err;

std::vector<std::string> CacheIdsOf(const std::vector<CacheAcqSpec>& specs) {
  std::vector<std::string> ids;
  for (const CacheAcqSpec& s : specs) ids.push_back(s.Id);
  return ids;
}

// Each member builds on the one before: the harness on the rig's core, the service on the
// harness's manager and clock. They are declared in that order so that they are destroyed in
// reverse, the service before the clock it points to.
class CacheOnPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    testutil::UseRepositoryBundle();
    rig_.emplace();
    rig_->StartMode();
    h_.emplace(rig_->mode.core);
    ASSERT_TRUE(h_->Start());
    service_.emplace(NewCacheServiceImpl(h_->sync, kCacheAcqSpecsLimitPerPage,
                                         kCacheDelAcqSpecsLimitPerPage, h_->clock));
    // The earliest non-zero start the service accepts, used below as the start of incremental
    // calls.
    started_ = service_->PeldorLatestStartTime();
  }

  // Stores a spec for `host`, internal or not, and answers its id as text.
  std::string Add(const std::string& host, bool internal) {
    dbs::AcqSpec spec = acqspecmgr::testutil::HostSpec(host);
    // The memo prefix is what makes a spec internal; without it the spec must never show up in an
    // answer.
    if (internal) spec.Memo = "tuvora-qel-internal;" + host;
    return std::to_string(h_->MustAdd(spec));
  }
  void Delete(const std::string& id) { ASSERT_FALSE(h_->manager->DeleteByDbID(std::stoll(id))); }

  CacheSyncResult MustGet(int64_t start) {
    CacheQuerySpec q;
    q.StartEpoch = start;
    // The window ends at the harness clock's present second, the latest end that is not refused as
    // future.
    q.EndEpoch = base::UnixSeconds(h_->clock.Now());
    auto [result, err] = service_->Get(q, alice_);
    EXPECT_FALSE(err) << Answered(err);
    return result;
  }

  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
  std::optional<acqspecmgr::testutil::Harness> h_;
  std::optional<CacheImpl> service_;
  int64_t started_ = 0;
  dwixruntime::core::ExecutionContextPtr alice_ = testutil::CallBy("alice");
};

TEST_F(CacheOnPgTest, DeletedInternalSpecsAreListedOnceAndOtherSpecsNever) {
  const std::string a = Add("a", true);
  const std::string plain = Add("plain", false);
  const std::string b = Add("b", true);
  // The service was built in this same clock second. Without the step, a window from started_ to
  // now would be empty and refused.
  h_->clock.Advance(1s);

  const CacheSyncResult full = MustGet(0);
  EXPECT_EQ(CacheIdsOf(full.CreatedAcqSpecs), (std::vector{a, b}));
  EXPECT_TRUE(full.UpdatedAcqSpecs.empty());
  EXPECT_TRUE(full.DeletedAcqSpecs.empty());
  EXPECT_FALSE(full.Next);

  Delete(a);
  Delete(plain);
  // The spec b is listed as created again, because its creation lies inside this window too; of
  // the two deletions just made, the internal one alone is reported.
  const CacheSyncResult incremental = MustGet(started_);
  EXPECT_EQ(incremental.DeletedAcqSpecs, std::vector{a});
  EXPECT_EQ(CacheIdsOf(incremental.CreatedAcqSpecs), std::vector{b});
  // The previous call took the id out of the record, so the same window now reports no deletion.
  EXPECT_TRUE(MustGet(started_).DeletedAcqSpecs.empty());

  // A full synchronisation forgets what was deleted before it, for every later call too.
  Delete(b);
  // Created and deleted between two calls, c must leave no trace in either list of the full
  // answer.
  const std::string c = Add("c", true);
  Delete(c);
  const CacheSyncResult again = MustGet(0);
  EXPECT_TRUE(again.DeletedAcqSpecs.empty());
  EXPECT_TRUE(again.CreatedAcqSpecs.empty());
  EXPECT_TRUE(MustGet(started_).DeletedAcqSpecs.empty());
}

TEST_F(CacheOnPgTest, AListingThatFailsKeepsItsDeletedIdsForTheNextCall) {
  const std::string a = Add("a", true);
  const std::string b = Add("b", true);
  h_->clock.Advance(1s);
  Delete(a);

  // The fault sits in the cache read beneath the listing. Nothing here lifts it, so the test
  // relies on it striking a single read.
  rig_->cacheGate->Fail("GetAcqSpecs", base::Error::New("cache down"));
  CacheQuerySpec q;
  q.StartEpoch = started_;
  q.EndEpoch = base::UnixSeconds(h_->clock.Now());
  auto [failed, err] = service_->Get(q, alice_);
  EXPECT_EQ(Answered(err), Err("error", "cache_acqspec_get_failed"));

  // The same window asked again gets the id the failed call had taken, together with the specs it
  // could not read.
  const CacheSyncResult next = MustGet(started_);
  EXPECT_EQ(next.DeletedAcqSpecs, std::vector{a});
  EXPECT_EQ(CacheIdsOf(next.CreatedAcqSpecs), std::vector{b});
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
