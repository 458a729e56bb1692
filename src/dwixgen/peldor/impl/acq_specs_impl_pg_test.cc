// The acquisition-spec service over the real manager on the test PostgreSQL (mixed mode).
#include <gtest/gtest.h>

#include "dataaccessmgr/mixedmode/mixed_mode_test_util.h"
#include "dbs/stores_test_db_util.h"
#include "dwix/util/fake_managers_test_util.h"
#include "dwixgen/peldor/impl/acq_specs_impl.h"
#include "dwixgen/peldor/impl/acq_specs_test_util.h"
#include "testing/pg.h"

namespace peldor::dwixgen::peldor::impl {
namespace {

using testutil::Answered;
using testutil::Err;
using testutil::HostSpec;

// Reads the table directly, past the service and the manager, so the count shows what really
// reached the database.
size_t StoredRows() {
  return dbs::storestest::Column(dbs::storestest::kCoreDbName,
                                 "SELECT id FROM peldor_coredb_schema.acq_spec")
      .size();
}

// The service works on the store owned by the rig, so SetUp starts the rig first. Members are
// destroyed in reverse order of declaration, which ends the service before the rig; keep rig_
// declared above service_.
class AcqSpecsOnPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELDOR_REQUIRE_PG();
    testutil::UseRepositoryBundle();
    rig_.emplace();
    rig_->StartMode();
    service_.emplace(testutil::StartManager(rig_->mode.core),
                     std::make_shared<dwix::util::testutil::FakeClientManager>());
  }

  std::optional<dataaccessmgr::mixedmode::mixedtest::Rig> rig_;
  std::optional<AcqSpecsImpl> service_;
  dwixruntime::core::ExecutionContextPtr alice_ = testutil::CallBy("alice");
};

TEST_F(AcqSpecsOnPgTest, ASpecIsStoredOnceAndReadBackWithItsDefaults) {
  auto [id, err] = service_->Create(HostSpec("h1"), alice_);
  ASSERT_FALSE(err) << Answered(err);
  ASSERT_FALSE(id.empty());
  // The id is the row number in decimal, so nothing but digits may appear.
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);

  auto [info, getErr] = service_->Get(id, alice_);
  ASSERT_FALSE(getErr) << Answered(getErr);
  EXPECT_EQ(info.Id, id);
  ASSERT_EQ(info.Resources.size(), 1u);
  EXPECT_EQ(info.Resources[0].Scheme, "moid");
  EXPECT_EQ(info.Resources[0].Predicate->value, "EQUAL");
  EXPECT_EQ(info.Status.value, "ENABLED");
  EXPECT_EQ(info.Counters.SetId, "");
  EXPECT_EQ(info.Counters.CidMid->Cid, "cpu.usage");

  auto [again, conflict] = service_->Create(HostSpec("h1"), alice_);
  // The refusal names the row stored by the first create, and the table still holds just that one.
  EXPECT_EQ(Answered(conflict), Err("error", "acq_specs_create_failed_conflict", {{"id", id}}));
  EXPECT_EQ(StoredRows(), 1u);
}

// 401 is the smallest count that spills over a page of 400. The index checks rely on ids rising in
// the order of creation.
TEST_F(AcqSpecsOnPgTest, FourHundredAndOneSpecsListInTwoPages) {
  std::vector<std::string> ids;
  for (int i = 0; i < 401; ++i) {
    auto [id, err] = service_->Create(HostSpec("h" + std::to_string(i)), alice_);
    ASSERT_FALSE(err) << Answered(err);
    ids.push_back(id);
  }
  auto [first, err] = service_->List(std::nullopt, alice_);
  ASSERT_FALSE(err) << Answered(err);
  ASSERT_EQ(first.AcqSpecs.size(), 400u);
  // The marker is the 400th id, at index 399; the second page must start after it, with index 400,
  // and not repeat it.
  EXPECT_EQ(first.Next, ids[399]);
  EXPECT_EQ(first.AcqSpecs[399].Id, ids[399]);

  AcqSpecsFilterSpec next;
  next.Page = first.Next;
  auto [second, secondErr] = service_->List(next, alice_);
  ASSERT_FALSE(secondErr) << Answered(secondErr);
  ASSERT_EQ(second.AcqSpecs.size(), 1u);
  EXPECT_EQ(second.AcqSpecs[0].Id, ids[400]);
  EXPECT_FALSE(second.Next);
}

// The spec starts with an interval of 60 and the update names none, so reading back 10 shows that
// the old value was not kept.
TEST_F(AcqSpecsOnPgTest, AnUpdateThatLeavesOutTheIntervalStoresTheDefault) {
  AcqSpecsCreateSpec spec = HostSpec("h1");
  spec.Interval = 60;
  auto [id, err] = service_->Create(spec, alice_);
  ASSERT_FALSE(err) << Answered(err);

  AcqSpecsUpdateSpec update;
  update.Counters = spec.Counters;
  update.Resources = spec.Resources;
  ASSERT_FALSE(service_->Update(id, update, alice_));
  auto [info, getErr] = service_->Get(id, alice_);
  ASSERT_FALSE(getErr);
  EXPECT_EQ(info.Interval, 10);
  // No row has this id: Update reports a general error, while Delete can tell that the spec was
  // not found.
  EXPECT_EQ(Answered(service_->Update("999999", update, alice_)),
            Err("error", "acq_specs_update_failed"));
  EXPECT_EQ(Answered(service_->Delete("999999", alice_)),
            Err("not_found", "acq_specs_delete_not_found", {{"id", "999999"}}));
}

}  // namespace
}  // namespace peldor::dwixgen::peldor::impl
