// What the cache API pulls of the internal specs, on every store: the store suite's fixture with
// the manager in the empty environment. A test program instantiates it as it does the store suite.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "acqspecmgr/store_suite.h"

namespace peldor::acqspecmgr::testutil {

// A spec the cache API's client made for itself.
inline dbs::AcqSpec InternalSpec(const std::string& host) {
  dbs::AcqSpec spec = HostSpec(host);
  // The memo is all that sets this spec apart from a plain host spec. In the empty environment the
  // manager stores such a spec with Internal set, while in the agent environment it does not.
  spec.Memo = "tuvora-qel-internal;" + host;
  return spec;
}

template <class Store>
class SyncOnStore : public ManagerOnStore<Store> {
 protected:
  SyncInterface& Sync() { return *this->H().sync; }
  // Reports an error as a test failure but still returns the page, since a fatal assertion cannot
  // be used in a function that returns a value.
  InternalSpecPage Page(int limit, dbs::DbID offsetID, int64_t start, int64_t end) {
    auto [page, err] = Sync().RetrieveInternalAcqSpecPaginated(limit, offsetID, start, end);
    EXPECT_FALSE(err) << err.Text();
    return page;
  }
};

// The suite is parameterized by store type, so the tests below are only patterns until a test
// program names the stores. Fixture members need this-> because the base class depends on Store.
TYPED_TEST_SUITE_P(SyncOnStore);

// Five internal specs with a plain one in the middle are paged with a limit of 3, then with the
// edge limits 0 and -1.
TYPED_TEST_P(SyncOnStore, PagesWalkTheInternalSpecsInIdOrder) {
  Harness& h = this->H();
  const int64_t start = Secs(h.clock);
  std::vector<dbs::DbID> ids;
  for (const char* host : {"a", "b", "c"}) {
    dbs::AcqSpec spec = InternalSpec(host);
    ids.push_back(h.MustAdd(spec));
  }
  // Added between c and d, so a walk that let plain specs through would name this one as next
  // instead of ids[3].
  dbs::AcqSpec plain = HostSpec("plain");
  h.MustAdd(plain);
  for (const char* host : {"d", "e"}) {
    dbs::AcqSpec spec = InternalSpec(host);
    ids.push_back(h.MustAdd(spec));
  }
  // The end is exclusive, so one second past the start is the smallest window that still holds
  // specs added at the start second.
  const int64_t end = start + 1;

  InternalSpecPage first = this->Page(3, 0, start, end);
  EXPECT_EQ(IdsOf(first.created), (std::vector{ids[0], ids[1], ids[2]}));
  EXPECT_TRUE(first.updated.empty());
  EXPECT_EQ(first.next, std::to_string(ids[3]));
  EXPECT_TRUE(first.created[0].Internal);

  // Goes on from the id that the first page gave as next. Only two specs are left, so the limit is
  // not reached and next stays unset.
  InternalSpecPage rest = this->Page(3, ids[3], start, end);
  EXPECT_EQ(IdsOf(rest.created), (std::vector{ids[3], ids[4]}));
  EXPECT_EQ(rest.next, std::nullopt);

  // A limit of 0 takes nothing, yet next still points at the first match, which tells the caller
  // that there is something to fetch.
  InternalSpecPage none = this->Page(0, 0, start, end);
  EXPECT_TRUE(none.created.empty() && none.updated.empty());
  EXPECT_EQ(none.next, std::to_string(ids[0]));

  InternalSpecPage all = this->Page(-1, 0, start, end);
  EXPECT_EQ(IdsOf(all.created), ids);
  EXPECT_EQ(all.next, std::nullopt);
}

// One spec, created at t1 and changed 20 seconds later, is looked at through windows that hold
// both times, only the change, or neither.
TYPED_TEST_P(SyncOnStore, TheWindowSaysCreatedOrUpdated) {
  Harness& h = this->H();
  dbs::AcqSpec spec = InternalSpec("a");
  h.MustAdd(spec);
  const int64_t t1 = spec.CreatedAt;
  h.clock.Advance(20s);
  spec.IntervalSecs = 30;
  ASSERT_FALSE(this->Mgr().Update(spec));
  const int64_t t2 = spec.ModifiedAt;
  ASSERT_EQ(t2, t1 + 20);

  struct Case {
    int64_t start, end;
    std::vector<dbs::DbID> created, updated;
  };
  // Counted from t1, the windows are 0 to 21, 1 to 21, 21 to 25 and -5 to 0. The first holds the
  // creation too, so the spec counts as created and is not listed a second time as updated. The
  // last ends on the creation second itself and misses it, because the end is exclusive.
  const Case cases[] = {
      {t1, t2 + 1, {spec.Id}, {}},
      {t1 + 1, t2 + 1, {}, {spec.Id}},
      {t2 + 1, t2 + 5, {}, {}},
      {t1 - 5, t1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start - t1) + ".." + std::to_string(c.end - t1));
    const InternalSpecPage page = this->Page(-1, 0, c.start, c.end);
    EXPECT_EQ(IdsOf(page.created), c.created);
    EXPECT_EQ(IdsOf(page.updated), c.updated);
    EXPECT_EQ(page.next, std::nullopt);
  }
}

// Three internal ids are recorded and pulled two at a time, so the pulls yield 2, then 1, then
// none.
TYPED_TEST_P(SyncOnStore, DeletedIdsAreHandedOutOnceUnlessReset) {
  Harness& h = this->H();
  std::vector<dbs::DbID> ids;
  for (const char* host : {"a", "b", "c", "d"}) {
    dbs::AcqSpec spec = InternalSpec(host);
    ids.push_back(h.MustAdd(spec));
  }
  dbs::AcqSpec plain = HostSpec("plain");
  h.MustAdd(plain);
  // Deleting a plain spec must leave no trace, or the pulls below would yield four ids instead of
  // three.
  ASSERT_FALSE(this->Mgr().DeleteByDbID(plain.Id));
  for (std::size_t i = 0; i < 3; ++i) ASSERT_FALSE(this->Mgr().DeleteByDbID(ids[i]));

  // A pull with limit 0 must also remove nothing; the two pulls after it still find all three ids.
  EXPECT_TRUE(this->Sync().RetrieveInternalDeletedAcqSpecsIDs(0).empty());
  std::vector<dbs::DbID> taken = this->Sync().RetrieveInternalDeletedAcqSpecsIDs(2);
  ASSERT_EQ(taken.size(), 2u);
  const std::vector<dbs::DbID> third = this->Sync().RetrieveInternalDeletedAcqSpecsIDs(2);
  ASSERT_EQ(third.size(), 1u);
  taken.push_back(third[0]);
  // Sorted before comparing, so the test does not depend on the order in which ids are handed out.
  std::ranges::sort(taken);
  EXPECT_EQ(taken, (std::vector{ids[0], ids[1], ids[2]}));
  EXPECT_TRUE(this->Sync().RetrieveInternalDeletedAcqSpecsIDs(2).empty());

  // A reset between a deletion and the pull forgets it.
  ASSERT_FALSE(this->Mgr().DeleteByDbID(ids[3]));
  this->Sync().ResetDeletedAcqSpecsIDs();
  EXPECT_TRUE(this->Sync().RetrieveInternalDeletedAcqSpecsIDs(-1).empty());

  // DeleteAllAcqSpecs records nothing.
  dbs::AcqSpec spec = InternalSpec("e");
  h.MustAdd(spec);
  ASSERT_FALSE(this->Mgr().DeleteAllAcqSpecs());
  EXPECT_TRUE(this->Sync().RetrieveInternalDeletedAcqSpecsIDs(-1).empty());
}

// Plays a pull whose ids could not be used: they go back, and a later pull gets them together with
// what was deleted meanwhile.
TYPED_TEST_P(SyncOnStore, IdsPutBackAreHandedOutAgain) {
  Harness& h = this->H();
  std::vector<dbs::DbID> ids;
  for (const char* host : {"a", "b", "c"}) {
    dbs::AcqSpec spec = InternalSpec(host);
    ids.push_back(h.MustAdd(spec));
  }
  for (std::size_t i = 0; i < 2; ++i) ASSERT_FALSE(this->Mgr().DeleteByDbID(ids[i]));
  const std::vector<dbs::DbID> taken = this->Sync().RetrieveInternalDeletedAcqSpecsIDs(1);
  ASSERT_EQ(taken.size(), 1u);
  // This deletion falls between the pull and the putting back, so restoring has to add to the
  // recorded ids and not replace them.
  ASSERT_FALSE(this->Mgr().DeleteByDbID(ids[2]));

  this->Sync().RestoreInternalDeletedAcqSpecsIDs(taken);
  // An empty list is allowed and changes nothing.
  this->Sync().RestoreInternalDeletedAcqSpecsIDs({});
  std::vector<dbs::DbID> all = this->Sync().RetrieveInternalDeletedAcqSpecsIDs(-1);
  std::ranges::sort(all);
  EXPECT_EQ(all, ids);

  // Putting back an id still recorded keeps it once.
  dbs::AcqSpec fourth = InternalSpec("d");
  ASSERT_FALSE(this->Mgr().DeleteByDbID(h.MustAdd(fourth)));
  std::vector<dbs::DbID> once = this->Sync().RetrieveInternalDeletedAcqSpecsIDs(-1);
  ASSERT_EQ(once.size(), 1u);
  this->Sync().RestoreInternalDeletedAcqSpecsIDs(once);
  // The first call puts the id back, and this one meets it already recorded.
  this->Sync().RestoreInternalDeletedAcqSpecsIDs(once);
  EXPECT_EQ(this->Sync().RetrieveInternalDeletedAcqSpecsIDs(-1), once);
}

// Runs a second manager on the fixture's data in the agent environment, where the internal memo
// carries no meaning: nothing is marked, paged or recorded on deletion.
TYPED_TEST_P(SyncOnStore, TheAgentEnvironmentHasNoInternalSpecs) {
  Harness agent(this->Data(), "OrlakAgentPlatform");
  ASSERT_TRUE(agent.Start());
  const int64_t start = Secs(agent.clock);
  dbs::AcqSpec spec = InternalSpec("a");
  agent.MustAdd(spec);
  EXPECT_FALSE(spec.Internal);
  ASSERT_FALSE(agent.manager->DeleteByDbID(spec.Id));
  // Stays in the store, so the empty page below comes from the filter on Internal and not from an
  // empty store.
  dbs::AcqSpec kept = InternalSpec("b");
  agent.MustAdd(kept);

  auto [page, err] = agent.sync->RetrieveInternalAcqSpecPaginated(-1, 0, start, start + 1);
  EXPECT_FALSE(err);
  EXPECT_TRUE(page.created.empty() && page.updated.empty());
  EXPECT_EQ(page.next, std::nullopt);
  EXPECT_TRUE(agent.sync->RetrieveInternalDeletedAcqSpecsIDs(-1).empty());
}

// Each test pattern of the suite has to be listed here by name; googletest reports one that was
// defined but left out.
REGISTER_TYPED_TEST_SUITE_P(SyncOnStore, PagesWalkTheInternalSpecsInIdOrder,
                            TheWindowSaysCreatedOrUpdated, DeletedIdsAreHandedOutOnceUnlessReset,
                            IdsPutBackAreHandedOutAgain, TheAgentEnvironmentHasNoInternalSpecs);

}  // namespace peldor::acqspecmgr::testutil
