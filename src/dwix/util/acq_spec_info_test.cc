/*
 * Checks the conversions from stored specs to both API forms, starting from one sample spec that
 * each test adapts. The feature switch is set for the length of a test through a local object,
 * because the endpoint list depends on it. Together the tests cover the members copied as they
 * are, those derived from flags or the clock, and the empty values.
 */
#include "dwix/util/acq_spec_info.h"

#include <gtest/gtest.h>

#include "dwix/util/fake_managers_test_util.h"
#include "testing/feature_switches.h"

namespace peldor::dwix::util {
namespace {

// Describes a single counter without a mid, two resources and two endpoints, and expires ten
// minutes ahead, so it reads as enabled during a test run.
dbs::AcqSpec StoredSpec() {
  dbs::AcqSpec spec;
  spec.Id = 42;
  spec.Counters.Cidmid.CID = "cpu.usage";
  spec.Resources = std::vector<dbs::ResourceIdSpec>{{{"HOST", "h1", "moid"}, "EQUAL"},
                                                    {{"VM", "vm-1", "uuid"}, "ALL"}};
  spec.IntervalSecs = 20;
  spec.Expiration = testutil::NowSecs() + 600;
  spec.EndpointSpecIDs = std::set<dbs::DbID>{3, 8};
  spec.Memo = "note";
  spec.UserID = "alice";
  return spec;
}

TEST(DbsAcqSpec2AcqSpecInfoTest, WritesEveryMemberInTheApisForm) {
  testing::FeatureSwitches off(false);
  const dwixgen::peldor::AcqSpecsInfo info = DbsAcqSpec2AcqSpecInfo(StoredSpec());
  EXPECT_EQ(info.Id, "42");
  ASSERT_TRUE(info.Counters.CidMid);
  EXPECT_EQ(info.Counters.CidMid->Cid, "cpu.usage");
  // The sample leaves IsMidSet at its default, so the mid comes out as an empty text that is
  // present, not as an absent member.
  EXPECT_EQ(info.Counters.CidMid->Mid, "");
  EXPECT_EQ(info.Counters.SetId, "");
  ASSERT_EQ(info.Resources.size(), 2u);
  EXPECT_FALSE(info.Resources[0].Key);
  EXPECT_EQ(info.Resources[0].Type_, "HOST");
  EXPECT_EQ(info.Resources[0].IdValue, "h1");
  EXPECT_EQ(info.Resources[0].Scheme, "moid");
  EXPECT_EQ(info.Resources[0].Predicate->value, "EQUAL");
  EXPECT_EQ(info.Resources[1].Scheme, "uuid");
  EXPECT_EQ(info.Resources[1].Predicate->value, "ALL");
  // Endpoints 3 and 8 are stored, yet the member must be absent while the switch is off.
  EXPECT_FALSE(info.Endpoints);
  EXPECT_EQ(info.Interval, 20);
  EXPECT_EQ(info.Memo_, "note");
  EXPECT_EQ(info.Status.value, "ENABLED");
  EXPECT_FALSE(info.StatusReason);
}

TEST(DbsAcqSpec2AcqSpecInfoTest, CountersStatusAndEndpointsFollowTheStoredValues) {
  dbs::AcqSpec set = StoredSpec();
  set.Counters = {{}, 17};
  // The converter reads its clock after this line, so the expiration is no longer ahead and the
  // status has to be "EXPIRED".
  set.Expiration = testutil::NowSecs();
  dbs::AcqSpec mid = StoredSpec();
  // A mid of -1 with its flag set must be written out, which shows that the sign plays no part in
  // deciding whether there is a mid.
  mid.Counters.Cidmid = {"c", -1, true};
  mid.Id = 0;

  testing::FeatureSwitches on(true);
  const auto infos = DbsAcqSpecs2AcqSpecInfos(std::vector{set, mid});
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].Counters.CidMid->Cid, "");
  EXPECT_EQ(infos[0].Counters.CidMid->Mid, "");
  EXPECT_EQ(infos[0].Counters.SetId, "17");
  EXPECT_EQ(infos[0].Status.value, "EXPIRED");
  EXPECT_EQ(infos[0].Endpoints, (std::vector<std::string>{"3", "8"}));
  EXPECT_EQ(infos[1].Counters.CidMid->Mid, "-1");
  EXPECT_EQ(infos[1].Id, "");

  dbs::AcqSpec none = StoredSpec();
  // The switch is still on here, so missing endpoint ids must give an empty list rather than an
  // absent one.
  none.EndpointSpecIDs.reset();
  EXPECT_EQ(DbsAcqSpec2AcqSpecInfo(none).Endpoints, std::vector<std::string>{});
}

TEST(DbsAcqSpec2CacheAcqSpecTest, LeavesTheStatusEmptyAndAlwaysGivesTheMemo) {
  testing::FeatureSwitches off(false);
  dbs::AcqSpec noMemo = StoredSpec();
  // An empty memo must still arrive as a present, empty text.
  noMemo.Memo = "";
  const auto specs = DbsAcqSpecs2CacheAcqSpecs(std::vector{StoredSpec(), noMemo});
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].Id, "42");
  EXPECT_EQ(specs[0].Counters.CidMid->Cid, "cpu.usage");
  EXPECT_EQ(specs[0].Counters.SetId, "");
  EXPECT_EQ(specs[0].Resources.size(), 2u);
  EXPECT_EQ(specs[0].Status.value, "");
  EXPECT_EQ(specs[0].Memo_, "note");
  EXPECT_EQ(specs[1].Memo_, "");
  EXPECT_EQ(specs[1].Expiration, noMemo.Expiration);
}

}  // namespace
}  // namespace peldor::dwix::util
