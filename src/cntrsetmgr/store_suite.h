// The counter-set manager over a real store, one body for every store: a test program
// instantiates the suite with its store type, which has
//   static void Require();   // fails or skips the test when the store cannot run here
//   std::shared_ptr<dataaccess::CoreDataAccessInterface> Core();
// and a default constructor that opens an empty store. The suite puts a gate before the store,
// so a test can fail chosen calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "base/errors/panic.h"
#include "cntrsetmgr/cntrsetmgr.h"
#include "cntrsetmgr/logger.h"
#include "plogger/log_capture.h"
#include "testing/gated_data_access.h"
#include "testing/log_lines.h"

namespace peldor::cntrsetmgr::testutil {

inline bool Has(const std::string& text, std::string_view what) {
  return text.find(what) != std::string::npos;
}

using peldor::testing::LineOf;

// The counter names in stored order; a set whose Counters is absent gives an empty list, just like
// one with no counters.
inline std::vector<std::string> CIDs(const dbs::CounterSet& set) {
  std::vector<std::string> cids;
  for (const dbs::AcqSpecCidMid& c : set.Counters.value_or(std::vector<dbs::AcqSpecCidMid>{})) {
    cids.push_back(c.CID);
  }
  return cids;
}

// The panic New throws; fails the test when it returns.
inline std::optional<base::Panic> PanicOfNew(std::shared_ptr<dataaccess::CntrSetDataInterface> d) {
  // Catches base::Panic alone; any other exception passes through and fails the test by itself.
  try {
    std::ignore = New(std::move(d));
  } catch (const base::Panic& p) {
    return p;
  }
  ADD_FAILURE() << "New returned";
  return std::nullopt;
}

// Opens a fresh store for each test and puts the gate in front of it. Tests pass data_ to New and
// steer single calls by name through gate_, which the wrapper shares.
template <class Store>
class CounterSetsOnStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or fatal failure only returns from Require, not from SetUp, so the state has to be
    // checked before the store is opened.
    Store::Require();
    if (IsSkipped() || HasFatalFailure()) return;
    store_.emplace();
    data_ = std::make_shared<dataaccesstest::GatedCore>(store_->Core(), gate_);
  }

  std::shared_ptr<dataaccesstest::CallGate> gate_ = std::make_shared<dataaccesstest::CallGate>();
  // Optional, so that the store's constructor runs after Require has passed and not together with
  // the fixture.
  std::optional<Store> store_;
  std::shared_ptr<dataaccesstest::GatedCore> data_;
};

TYPED_TEST_SUITE_P(CounterSetsOnStore);

TYPED_TEST_P(CounterSetsOnStore, AnEmptyStoreIsSeededOnceWithTheThreeDefaultSets) {
  const std::vector<dbs::CounterSet> sets = New(this->data_)->RetrieveAll();
  ASSERT_EQ(sets.size(), 3u);
  // Sizes, first and last names are in seeding order: host, virtual machine, switch. A counter
  // added to a default set needs its number changed here.
  const std::size_t sizes[] = {23, 15, 8};
  const char* firsts[] = {"disk.throughput.usage.HOST", "disk.throughput.usage.VM",
                          "net.throughput.pktsTx.DVS"};
  const char* lasts[] = {"power.capacity.usagePct.HOST", "power.capacity.usage.VM",
                         "net.throughput.droppedRx.DVS"};
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const std::vector<std::string> cids = CIDs(sets[i]);
    ASSERT_EQ(cids.size(), sizes[i]) << i;
    EXPECT_EQ(cids.front(), firsts[i]);
    EXPECT_EQ(cids.back(), lasts[i]);
    EXPECT_GT(sets[i].Id, 0);
    EXPECT_EQ(sets[i].Memo, "");
    for (const dbs::AcqSpecCidMid& c : *sets[i].Counters) {
      EXPECT_EQ(c.MID, 0) << c.CID;
      EXPECT_FALSE(c.IsMidSet) << c.CID;
    }
  }
  // Rising ids show that the sets were inserted in the order they are listed.
  EXPECT_LT(sets[0].Id, sets[1].Id);
  EXPECT_LT(sets[1].Id, sets[2].Id);

  plogger::LogCapture log(Loggers());
  // Taken before the second New, so an unchanged count proves that the restart inserted nothing.
  const int inserts = this->gate_->Calls("InsertCounterSet");
  std::shared_ptr<Interface> again = New(this->data_);
  EXPECT_EQ(this->gate_->Calls("InsertCounterSet"), inserts);
  EXPECT_EQ(again->RetrieveAll(), sets);
  const std::string text = log.Text();
  // Both records appear on this second start too, although no set was added.
  EXPECT_TRUE(Has(text, "Instantiating Interface")) << text;
  EXPECT_TRUE(Has(text, "CounterSets inserted via Data Access Manager")) << text;
  EXPECT_LT(text.find("Instantiating Interface"),
            text.find("CounterSets inserted via Data Access Manager"));
}

TYPED_TEST_P(CounterSetsOnStore, AStoreHoldingAnySetGetsNoDefaults) {
  // A single set unlike any of the defaults is enough to stop the seeding.
  dbs::CounterSet own{
      .Id = 0, .Counters = std::vector<dbs::AcqSpecCidMid>{{"cpu.usage", 4, true}}, .Memo = "mine"};
  ASSERT_FALSE(this->data_->InsertCounterSet(own).err);
  const std::vector<dbs::CounterSet> sets = New(this->data_)->RetrieveAll();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0], own);
}

TYPED_TEST_P(CounterSetsOnStore, RetrieveByIDAnswersTheStoredSetOrNoneWithAnErrorRecord) {
  std::shared_ptr<Interface> mgr = New(this->data_);
  const std::vector<dbs::CounterSet> sets = mgr->RetrieveAll();
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(mgr->RetrieveByID(sets[1].Id), sets[1]);

  // Tries 0 and an id well past the last stored one. The capture is opened anew for each, so each
  // lookup must write its own record.
  for (dbs::DbID missing : {dbs::DbID{0}, sets[2].Id + 1000}) {
    plogger::LogCapture log(Loggers());
    EXPECT_EQ(mgr->RetrieveByID(missing), std::nullopt) << missing;
    EXPECT_TRUE(Has(LineOf(log.Text(), "Error retrieving CntrSet."), "ERROR")) << log.Text();
  }
}

TYPED_TEST_P(CounterSetsOnStore, ReadErrorsEmptyTheAnswersAndStopNew) {
  std::shared_ptr<Interface> mgr = New(this->data_);
  const base::Error down = base::Error::New("counter sets unreadable");
  // Set only after New has returned, or the seeding would use up the failure. It applies to one
  // call, as the next RetrieveAll shows.
  this->gate_->Fail("GetCounterSets", down);
  {
    plogger::LogCapture log(Loggers());
    EXPECT_TRUE(mgr->RetrieveAll().empty());
    EXPECT_TRUE(Has(LineOf(log.Text(), "Error retrieving CntrSets."), "counter sets unreadable"))
        << log.Text();
  }
  EXPECT_EQ(mgr->RetrieveAll().size(), 3u) << "the failure was for one call";

  // The first failure is spent, so it is set again; this time the read that seeding starts with
  // meets it, and New throws the same error.
  this->gate_->Fail("GetCounterSets", down);
  const std::optional<base::Panic> p = PanicOfNew(this->data_);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Err(), down);
  EXPECT_EQ(p->Text(), "counter sets unreadable");
}

TYPED_TEST_P(CounterSetsOnStore, ARefusedInsertStopsNewAfterTheSetsBeforeIt) {
  dataaccesstest::CallGate& gate = *this->gate_;
  // Makes each insert wait at the gate, so the test can let them through one at a time. New
  // therefore has to run on a thread of its own.
  gate.Hold("InsertCounterSet");
  std::optional<base::Panic> p;
  std::thread starting([&] { p = PanicOfNew(this->data_); });
  EXPECT_EQ(gate.NextEntered(), "InsertCounterSet");
  // Lets just the host insert through; the next one is held again.
  gate.Release("InsertCounterSet");
  // The second set, the virtual machines', is refused.
  EXPECT_EQ(gate.NextEntered(), "InsertCounterSet");
  const base::Error refused = base::Error::New("insert refused");
  // Set while the second insert is waiting and before the gate opens, so the failure hits exactly
  // that call.
  gate.Fail("InsertCounterSet", refused);
  gate.Open("InsertCounterSet");
  // The other thread writes p, so it may be read only after the join.
  starting.join();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Err(), refused);
  // Two calls mean that the switch set was never tried. The host set with its 23 counters stays
  // stored, because seeding does not undo earlier inserts.
  EXPECT_EQ(gate.Calls("InsertCounterSet"), 2);
  auto [sets, err] = this->data_->GetCounterSets();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(CIDs(sets[0]).size(), 23u);
}

TYPED_TEST_P(CounterSetsOnStore, NewWithoutAStorePanics) {
  const std::optional<base::Panic> p = PanicOfNew(nullptr);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Text(), "Error: Arguments cannot be nil, interface implementations cannot be nil");
}

// Each test of the suite must be named here as well; the test programs then instantiate the whole
// list with their own store type.
REGISTER_TYPED_TEST_SUITE_P(CounterSetsOnStore, AnEmptyStoreIsSeededOnceWithTheThreeDefaultSets,
                            AStoreHoldingAnySetGetsNoDefaults,
                            RetrieveByIDAnswersTheStoredSetOrNoneWithAnErrorRecord,
                            ReadErrorsEmptyTheAnswersAndStopNew,
                            ARefusedInsertStopsNewAfterTheSetsBeforeIt, NewWithoutAStorePanics);

}  // namespace peldor::cntrsetmgr::testutil
