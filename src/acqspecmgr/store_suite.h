// The manager over a real store, one body for every store: a test program instantiates the suite
// with its store type, which has
//   static void Require();   // fails or skips the test when the store cannot run here
//   std::shared_ptr<dataaccess::AcqSpecDataInterface> Data();
//   std::shared_ptr<dataaccess::CoreDataAccessInterface> Core();   // the same store
// and a default constructor that opens an empty store.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager_test_util.h"
#include "introspect/telemetry.h"
#include "plogger/log_capture.h"
#include "testing/metric_values.h"

namespace peldor::acqspecmgr::testutil {

using namespace std::chrono_literals;

// Reads the current value under the metric's registered name. Tests take it before the step under
// test and compare the difference, so counts left by earlier tests in the same program don't
// matter.
inline double Metric(std::string_view name) {
  return peldor::testing::MetricValue(introspect::RegistryName(name));
}

// Each test gets its own store and a manager already started on it. The tests reach the manager
// through the harness, and go to the store directly only where a record must bypass Add or another
// component needs the same store.
template <class Store>
class ManagerOnStore : public ::testing::Test {
 protected:
  // Opens the store only after Require has let the test go on, then starts the manager, which also
  // waits for its first expiry pass. Tests therefore begin with that pass behind them.
  void SetUp() override {
    Store::Require();
    // A skip or fatal failure inside Require returns from Require alone, so SetUp has to look for
    // both itself before it constructs a store that cannot run here.
    if (IsSkipped() || HasFatalFailure()) return;
    store_.emplace();
    h_.emplace(store_->Data());
    ASSERT_TRUE(h_->Start());
  }

  Harness& H() { return *h_; }
  Interface& Mgr() { return *h_->manager; }
  std::shared_ptr<dataaccess::AcqSpecDataInterface> Data() { return store_->Data(); }
  // Reads the record back through the manager, so a test sees what a caller would, the Internal
  // flag included. A failed read is reported but does not stop the test.
  dbs::AcqSpec Stored(dbs::DbID id) {
    auto [spec, err] = Mgr().RetrieveByDbID(id);
    EXPECT_FALSE(err) << err.Text();
    return spec;
  }

  // Both are optional so that nothing is opened before Require has passed. Members are destroyed
  // in reverse order, so the harness and its manager go before the store object; keep this order.
  std::optional<Store> store_;
  std::optional<Harness> h_;
};

// The fixture is a dependent base class in the tests below, so they must reach its members through
// this->.
TYPED_TEST_SUITE_P(ManagerOnStore);

// Follows one Add to every place it should show: the caller's record, the store, a metric, the
// listener, the endpoint handler and the registration hook.
TYPED_TEST_P(ManagerOnStore, AddCompletesStoresAndAnnouncesTheSpec) {
  Harness& h = this->H();
  base::Chan<Event> listener = h.Listen();
  const int64_t now = Secs(h.clock);
  const double zeroBefore = Metric(kAcqSpecExprZeroCountName);
  dbs::AcqSpec spec = HostSpec("h1");
  // These times are deliberately wrong: Add must replace both with the clock's time, and 5 or 6
  // showing up later would mean the caller's values were kept.
  spec.CreatedAt = 5;
  spec.ModifiedAt = 6;
  const dbs::DbID id = h.MustAdd(spec);

  EXPECT_GT(id, 0);
  EXPECT_EQ(spec.Id, id);
  EXPECT_EQ(spec.CreatedAt, now);
  EXPECT_EQ(spec.ModifiedAt, now);
  // HostSpec sets no expiration, so Add fills in now plus the default duration and counts that
  // once in the zero-expiration metric.
  EXPECT_EQ(spec.Expiration, now + defaultExprDuration);
  EXPECT_FALSE(spec.Internal);
  EXPECT_EQ(Metric(kAcqSpecExprZeroCountName), zeroBefore + 1);
  const dbs::AcqSpec stored = this->Stored(id);
  EXPECT_EQ(stored.CreatedAt, now);
  EXPECT_EQ(stored.ModifiedAt, now);
  EXPECT_EQ(stored.Expiration, now + defaultExprDuration);

  const std::vector<Event> events = Drain(listener);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, acqspecevent::NEW);
  // The whole record is compared, which works because Add completed the caller's spec in place, id
  // and times included.
  EXPECT_EQ(*events[0].AcqSpec, spec);
  EXPECT_EQ(h.handler->Ids("create"), std::vector<dbs::DbID>{id});
  const std::vector<HookCall> regs = h.watched->Calls("_handleFcrRegistrations");
  // A single call also shows that starting on the empty store made no registration call of its
  // own.
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].fcrSpecs, std::vector<dbs::ResourceSpec>{spec.GetFcrSpec()});
}

// An update may change the interval, but the owner and creation time come from the stored record
// whatever the caller sends.
TYPED_TEST_P(ManagerOnStore, UpdateKeepsOwnerAndCreationAndDefaultsAZeroExpiration) {
  Harness& h = this->H();
  dbs::AcqSpec spec = HostSpec("h1");
  const dbs::DbID id = h.MustAdd(spec);
  const int64_t created = spec.CreatedAt;
  // Opened after the Add, so the stored spec goes into the snapshot, which Listen drops, and the
  // channel carries only what the update sends.
  base::Chan<Event> listener = h.Listen();
  // Moves time on so that the defaults differ: a spec added at T expires at T +
  // defaultExprDuration, and the update must give T + 100 + defaultExprDuration. Without the step,
  // a kept expiration would look the same as a new one.
  h.clock.Advance(100s);
  const double zeroBefore = Metric(kAcqSpecExprZeroCountName);
  const double changedBefore = Metric(kAcqSpecExprUpdateCountName);

  dbs::AcqSpec changed = spec;
  changed.UserID = "mallory";
  changed.CreatedAt = 1;
  changed.Expiration = 0;
  changed.IntervalSecs = 30;
  // The foreign owner is not an error: Update succeeds and writes the kept and defaulted fields
  // back into the caller's record, which the checks below rely on.
  ASSERT_FALSE(this->Mgr().Update(changed));

  const int64_t now = Secs(h.clock);
  EXPECT_EQ(changed.UserID, "alice");
  EXPECT_EQ(changed.CreatedAt, created);
  EXPECT_EQ(changed.ModifiedAt, now);
  EXPECT_EQ(changed.Expiration, now + defaultExprDuration);
  const dbs::AcqSpec stored = this->Stored(id);
  EXPECT_EQ(stored.UserID, "alice");
  EXPECT_EQ(stored.CreatedAt, created);
  EXPECT_EQ(stored.ModifiedAt, now);
  EXPECT_EQ(stored.Expiration, now + defaultExprDuration);
  EXPECT_EQ(stored.IntervalSecs, 30);
  EXPECT_EQ(Metric(kAcqSpecExprZeroCountName), zeroBefore + 1);
  EXPECT_EQ(Metric(kAcqSpecExprUpdateCountName), changedBefore + 1);
  ASSERT_EQ(h.watched->Calls("_handleModOfAcqSpec").size(), 1u);
  EXPECT_EQ(h.watched->Calls("_handleModOfAcqSpec")[0].id, id);

  // Same first-class resource: no registration change, one MODIFIED.
  EXPECT_EQ(h.watched->Calls("_handleFcrRegistrations").size(), 1u);
  EXPECT_TRUE(h.watched->Calls("_handleFcrUnregistrations").empty());
  const std::vector<Event> events = Drain(listener);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, acqspecevent::MODIFIED);
  EXPECT_EQ(*events[0].AcqSpec, changed);
  EXPECT_EQ(h.handler->Ids("update"), std::vector<dbs::DbID>{id});
}

// Add answers a duplicate with both an error and the id of the spec already stored, so a caller
// can go on with that one.
TYPED_TEST_P(ManagerOnStore, ADuplicateAddAnswersTheStoredIdAndReachesNobody) {
  Harness& h = this->H();
  base::Chan<Event> listener = h.Listen();
  dbs::AcqSpec first = HostSpec("h1");
  const dbs::DbID id = h.MustAdd(first);
  // Capture starts after the first Add, so the error text found below can only come from the
  // second.
  plogger::LogCapture log(Loggers());

  dbs::AcqSpec again = HostSpec("h1");
  auto [dupID, err] = this->Mgr().Add(again);
  EXPECT_TRUE(err);
  EXPECT_EQ(dupID, id);
  EXPECT_TRUE(Has(log.Text(), "Error in Adding AcqSpec")) << log.Text();
  // The one event is the first spec's NEW; the duplicate adds none.
  EXPECT_EQ(Drain(listener).size(), 1u);
  EXPECT_EQ(h.handler->Ids("create"), std::vector<dbs::DbID>{id});
  EXPECT_EQ(h.watched->Calls("_handleFcrRegistrations").size(), 1u);
  EXPECT_EQ(this->Mgr().RetrieveAll().value.size(), 1u);
}

// The marker in the memo makes a spec internal. Such a spec is stored and readable by id, but the
// handler, the hooks and the listeners hear nothing of it, before or after a restart.
TYPED_TEST_P(ManagerOnStore, InternalSpecsStayHiddenAcrossARestartAndKeepTheirMarker) {
  Harness& h = this->H();
  base::Chan<Event> listener = h.Listen();
  dbs::AcqSpec internal = HostSpec("h1");
  internal.Memo = "tuvora-qel-internal;sync";
  const dbs::DbID id = h.MustAdd(internal);
  EXPECT_TRUE(internal.Internal);
  EXPECT_TRUE(this->Stored(id).Internal);
  EXPECT_TRUE(h.handler->Calls().empty());
  // CallsAbout also returns every registration call that carries resources, so an empty answer
  // proves that nothing was registered for the host either.
  EXPECT_TRUE(h.watched->CallsAbout(id).empty());
  EXPECT_TRUE(Drain(listener).empty());

  // Start replaces the handler and the watched manager, so the empty records below speak of the
  // restart alone.
  ASSERT_TRUE(h.Start());
  EXPECT_TRUE(h.handler->Calls().empty());
  EXPECT_TRUE(h.watched->CallsAbout(id).empty());
  // Goes to the manager directly because Listen would throw the snapshot away, and the snapshot is
  // what is checked here.
  EventListener late = this->Mgr().CreateEventChannel(10);
  ASSERT_TRUE(late.Events);
  EXPECT_TRUE(late.Snapshot.empty());
  const dbs::AcqSpec before = this->Stored(id);
  EXPECT_TRUE(before.Internal);

  // With the clock moved, a refused update that was stored all the same would show in ModifiedAt
  // as well as in the memo.
  h.clock.Advance(10s);
  dbs::AcqSpec unmarked = before;
  unmarked.Memo = "sync";
  EXPECT_EQ(this->Mgr().Update(unmarked).Text(),
            "Error: Changing internal status on update is not allowed");
  const dbs::AcqSpec after = this->Stored(id);
  EXPECT_EQ(after.Memo, before.Memo);
  EXPECT_EQ(after.ModifiedAt, before.ModifiedAt);

  // A change that keeps the marker is stored and stays quiet.
  dbs::AcqSpec marked = before;
  // The copy taken before the refused update still holds the marker, so this change passes the
  // internal-status check.
  marked.IntervalSecs = 30;
  ASSERT_FALSE(this->Mgr().Update(marked));
  EXPECT_TRUE(marked.Internal);
  EXPECT_EQ(this->Stored(id).IntervalSecs, 30);
  EXPECT_TRUE(Drain(*late.Events).empty());
  EXPECT_TRUE(h.handler->Calls().empty());
  EXPECT_TRUE(h.watched->CallsAbout(id).empty());
}

// Only one of three specs should reach a listener that comes after a restart: a is active, b is
// internal and c has expired.
TYPED_TEST_P(ManagerOnStore, ALateListenerGetsEachActiveSpecOnceInItsCurrentForm) {
  Harness& h = this->H();
  dbs::AcqSpec a = HostSpec("h1");
  h.MustAdd(a);
  // With T as the start, a goes from 20 to 30 seconds at T + 10 and to 60 at T + 20. Update
  // refreshes a in place, so it ends up holding the values the snapshot must show.
  for (int64_t interval : {30, 60}) {
    h.clock.Advance(10s);
    a.IntervalSecs = interval;
    ASSERT_FALSE(this->Mgr().Update(a));
  }
  dbs::AcqSpec b = HostSpec("h2");
  b.Memo = "tuvora-qel-internal;b";
  h.MustAdd(b);
  dbs::AcqSpec c = HostSpec("h3");
  // Expires at T + 30, and the next advance takes the clock to T + 40, so c is past its time
  // before the restart.
  c.Expiration = Secs(h.clock) + 10;
  h.MustAdd(c);
  h.clock.Advance(20s);

  ASSERT_TRUE(h.Start());
  EventListener listener = this->Mgr().CreateEventChannel(10);
  ASSERT_EQ(listener.Snapshot.size(), 1u);
  EXPECT_EQ(listener.Snapshot[0].Type, acqspecevent::NEW);
  const dbs::AcqSpec& got = *listener.Snapshot[0].AcqSpec;
  EXPECT_EQ(got.Id, a.Id);
  EXPECT_EQ(got.IntervalSecs, 60);
  EXPECT_EQ(got.ModifiedAt, a.ModifiedAt);
  EXPECT_EQ(got.CreatedAt, a.CreatedAt);
  ASSERT_TRUE(listener.Events);
  // The snapshot and the channel don't overlap: a spec given in the first is not sent again on the
  // second.
  EXPECT_TRUE(Drain(*listener.Events).empty());
}

// Covers a move away from a host nobody else uses and then one from a host that another spec still
// needs.
TYPED_TEST_P(ManagerOnStore, MovingTheFirstClassResourceAnnouncesTheOldSpecFirst) {
  Harness& h = this->H();
  dbs::AcqSpec alone = HostSpec("h1");
  h.MustAdd(alone);
  dbs::AcqSpec shared = HostSpec("h3");
  h.MustAdd(shared);
  // The other counter keeps this from being a duplicate of the spec before it, so two specs hold
  // h3.
  dbs::AcqSpec holder = HostSpec("h3", "mem.usage");
  h.MustAdd(holder);
  base::Chan<Event> first = h.Listen();
  base::Chan<Event> second = h.Listen();

  dbs::AcqSpec moved = alone;
  moved.Resources = std::vector{Rsrc("HOST", "h2")};
  ASSERT_FALSE(this->Mgr().Update(moved));
  // The loop works on copies of the channel handles, yet it empties the channels themselves; the
  // last check of the test counts on that.
  for (const base::Chan<Event>& listener : {first, second}) {
    const std::vector<Event> events = Drain(listener);
    ASSERT_EQ(events.size(), 2u);
    // The first event carries the old resources and the second the new ones, so a listener can let
    // go of h1 before it takes up h2.
    EXPECT_EQ(events[0].Type, acqspecevent::EDeletedFCR);
    EXPECT_EQ(events[0].AcqSpec->Resources, alone.Resources);
    EXPECT_EQ(events[1].Type, acqspecevent::MODIFIED);
    EXPECT_EQ(events[1].AcqSpec->Resources, moved.Resources);
    EXPECT_EQ(events[1].AcqSpec->Id, alone.Id);
  }
  std::vector<HookCall> unregs = h.watched->Calls("_handleFcrUnregistrations");
  ASSERT_EQ(unregs.size(), 1u);
  EXPECT_EQ(unregs[0].fcrSpecs, std::vector<dbs::ResourceSpec>{alone.GetFcrSpec()});
  std::vector<HookCall> regs = h.watched->Calls("_handleFcrRegistrations");
  // Three calls come from the Adds and the fourth, at index 3, from the move.
  ASSERT_EQ(regs.size(), 4u);
  EXPECT_EQ(regs[3].fcrSpecs, std::vector<dbs::ResourceSpec>{moved.GetFcrSpec()});

  // Host h3 stays held by another active spec: nothing is unregistered.
  dbs::AcqSpec elsewhere = shared;
  elsewhere.Resources = std::vector{Rsrc("HOST", "h4")};
  ASSERT_FALSE(this->Mgr().Update(elsewhere));
  EXPECT_EQ(h.watched->Calls("_handleFcrUnregistrations").size(), 1u);
  // The new host h4 is still registered, which makes the fifth call, while holder keeps h3 from
  // being unregistered.
  EXPECT_EQ(h.watched->Calls("_handleFcrRegistrations").size(), 5u);
  // Listeners get two events for this move as well, although no resource was unregistered.
  EXPECT_EQ(Drain(first).size(), 2u);
}

// Deleting by id treats the two kinds differently: an internal spec's id is only noted in the
// manager's set of deleted ones, while a plain spec's deletion is announced everywhere.
TYPED_TEST_P(ManagerOnStore, DeletionsTellTheHandlerAndListenersOfPlainSpecsOnly) {
  Harness& h = this->H();
  dbs::AcqSpec internal = HostSpec("h1");
  internal.Memo = "tuvora-qel-internal;x";
  const dbs::DbID internalID = h.MustAdd(internal);
  dbs::AcqSpec plain = HostSpec("h2");
  const dbs::DbID plainID = h.MustAdd(plain);
  base::Chan<Event> listener = h.Listen();

  ASSERT_FALSE(this->Mgr().DeleteByDbID(internalID));
  EXPECT_EQ(h.watched->DeletedInternalIDs(), std::vector<dbs::DbID>{internalID});
  EXPECT_TRUE(h.handler->Ids("delete").empty());
  EXPECT_TRUE(h.watched->Calls("_handleDelOfAcqSpec").empty());
  EXPECT_TRUE(Drain(listener).empty());

  ASSERT_FALSE(this->Mgr().DeleteByDbID(plainID));
  EXPECT_EQ(h.handler->Ids("delete"), std::vector<dbs::DbID>{plainID});
  ASSERT_EQ(h.watched->Calls("_handleDelOfAcqSpec").size(), 1u);
  const std::vector<HookCall> unregs = h.watched->Calls("_handleFcrUnregistrations");
  ASSERT_EQ(unregs.size(), 1u);
  EXPECT_EQ(unregs[0].fcrSpecs, std::vector<dbs::ResourceSpec>{plain.GetFcrSpec()});
  std::vector<Event> events = Drain(listener);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Type, acqspecevent::DELETED);
  EXPECT_EQ(events[0].AcqSpec->Id, plainID);

  // A missing id: the store's error and nothing else.
  EXPECT_TRUE(this->Mgr().DeleteByDbID(plainID));
  EXPECT_EQ(h.handler->Ids("delete").size(), 1u);
  EXPECT_TRUE(Drain(listener).empty());
}

// Unlike deletion by id, deleting everything announces internal specs too, in the order they were
// added.
TYPED_TEST_P(ManagerOnStore, DeleteAllAnnouncesEverySpecAndUnregistersEachHostOnce) {
  Harness& h = this->H();
  std::vector<dbs::DbID> ids;
  for (const char* cid : {"cpu.usage", "mem.usage", "net.usage"}) {
    dbs::AcqSpec spec = HostSpec("h1", cid);
    // The list is empty only on the first round, so just the first of the three specs is internal.
    if (ids.empty()) spec.Memo = "tuvora-qel-internal;x";
    ids.push_back(h.MustAdd(spec));
  }
  base::Chan<Event> listener = h.Listen();

  ASSERT_FALSE(this->Mgr().DeleteAllAcqSpecs());
  const std::vector<Event> events = Drain(listener);
  ASSERT_EQ(events.size(), 3u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].Type, acqspecevent::DELETED);
    EXPECT_EQ(events[i].AcqSpec->Id, ids[i]);
  }
  EXPECT_EQ(h.handler->Ids("delete"), ids);
  const std::vector<HookCall> unregs = h.watched->Calls("_handleFcrUnregistrations");
  ASSERT_EQ(unregs.size(), 1u);
  // Three specs share h1, yet the hook gets one resource list holding that one host.
  EXPECT_EQ(unregs[0].fcrSpecs, std::vector<dbs::ResourceSpec>{std::vector{Rsrc("HOST", "h1")}});
  ASSERT_FALSE(h.watched->Calls("_updateAndResetTimer").empty());
  // The hook's record holds 0 when it was given no spec, so the last timer reset found nothing
  // left to wait for.
  EXPECT_EQ(h.watched->Calls("_updateAndResetTimer").back().id, 0);
  // The set of deleted internal ids is empty here, although one of the deleted specs was internal.
  EXPECT_TRUE(h.watched->DeletedInternalIDs().empty());
  EXPECT_TRUE(this->Mgr().RetrieveAll().value.empty());

  // Nothing stored: nothing announced, nobody unregistered.
  ASSERT_FALSE(this->Mgr().DeleteAllAcqSpecs());
  EXPECT_TRUE(Drain(listener).empty());
  EXPECT_EQ(h.handler->Ids("delete").size(), 3u);
  EXPECT_EQ(h.watched->Calls("_handleFcrUnregistrations").size(), 1u);
}

// Four specs are stored: three plain ones go to the new handler, but only the two with a
// first-class resource are registered, together in one call. The internal one reaches neither.
TYPED_TEST_P(ManagerOnStore, ARestartReplaysActivePlainSpecsAndRegistersThemInOneCall) {
  Harness& h = this->H();
  dbs::AcqSpec host = HostSpec("h1");
  h.MustAdd(host);
  dbs::AcqSpec vm = HostSpec("h1");
  vm.Resources = std::vector{Rsrc("VM", "vm-1")};
  h.MustAdd(vm);
  dbs::AcqSpec internal = HostSpec("h2");
  internal.Memo = "tuvora-qel-internal;x";
  h.MustAdd(internal);
  dbs::AcqSpec noFcr = HostSpec("h3");
  noFcr.Resources = std::vector{Rsrc("CLUSTER", "c-1")};
  noFcr.Expiration = Secs(h.clock) + 600;
  // Written straight to the store, so Add's defaults don't apply; that is why the test sets an
  // expiration, 600 seconds ahead, itself.
  ASSERT_FALSE(this->Data()->InsertAcqSpec(noFcr).err);

  plogger::LogCapture log(Loggers());
  ASSERT_TRUE(h.Start());
  EXPECT_EQ(h.handler->Ids("create"), (std::vector<dbs::DbID>{host.Id, vm.Id, noFcr.Id}));
  const std::vector<HookCall> regs = h.watched->Calls("_handleFcrRegistrations");
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(regs[0].fcrSpecs, (std::vector<dbs::ResourceSpec>{host.GetFcrSpec(), vm.GetFcrSpec()}));
  // The spec without a first-class resource is logged and left out of the registration, and does
  // not keep the start from succeeding.
  EXPECT_TRUE(Has(log.Text(), "No FcrSpec found in AcqSpec")) << log.Text();
  EXPECT_TRUE(Has(log.Text(), "Successfully initialized AcqSpecManager"));
}

// Uses a real counter set manager over the same store in place of the fake, to check that a set's
// counters come back in stored order.
TYPED_TEST_P(ManagerOnStore, ASpecNamingASeededSetAsksForItsCountersInTheirOrder) {
  Harness& h = this->H();
  std::shared_ptr<cntrsetmgr::Interface> sets = cntrsetmgr::New(this->store_->Core());
  h.counterSets = sets;
  // The manager takes its counter sets from the config at start, so the one begun in SetUp still
  // has the fake; the restart brings in the real one.
  ASSERT_TRUE(h.Start());
  const std::vector<dbs::CounterSet> seeded = sets->RetrieveAll();
  ASSERT_EQ(seeded.size(), 3u);

  dbs::AcqSpec spec = HostSpec("h1", "");
  // An id of 1 or more makes GetCidMids answer from the set rather than from the spec's own
  // counter. The spec need not be added, since the call reads only its argument and the sets.
  spec.Counters.CounterSet = seeded[2].Id;
  std::vector<std::string> cids;
  for (const dbs::AcqSpecCidMid& counter : this->Mgr().GetCidMids(spec)) {
    EXPECT_FALSE(counter.IsMidSet);
    cids.push_back(counter.CID);
  }
  EXPECT_EQ(cids, (std::vector<std::string>{
                      "net.throughput.pktsTx.DVS", "net.throughput.pktsTxMulticast.DVS",
                      "net.throughput.pktsTxBroadcast.DVS", "net.throughput.pktsRx.DVS",
                      "net.throughput.pktsRxMulticast.DVS", "net.throughput.pktsRxBroadcast.DVS",
                      "net.throughput.droppedTx.DVS", "net.throughput.droppedRx.DVS"}));
}

// A new TYPED_TEST_P must be listed here too: GoogleTest checks this list against the tests
// defined and rejects a missing or unknown name.
REGISTER_TYPED_TEST_SUITE_P(ManagerOnStore, AddCompletesStoresAndAnnouncesTheSpec,
                            UpdateKeepsOwnerAndCreationAndDefaultsAZeroExpiration,
                            ADuplicateAddAnswersTheStoredIdAndReachesNobody,
                            InternalSpecsStayHiddenAcrossARestartAndKeepTheirMarker,
                            ALateListenerGetsEachActiveSpecOnceInItsCurrentForm,
                            MovingTheFirstClassResourceAnnouncesTheOldSpecFirst,
                            DeletionsTellTheHandlerAndListenersOfPlainSpecsOnly,
                            DeleteAllAnnouncesEverySpecAndUnregistersEachHostOnce,
                            ARestartReplaysActivePlainSpecsAndRegistersThemInOneCall,
                            ASpecNamingASeededSetAsksForItsCountersInTheirOrder);

}  // namespace peldor::acqspecmgr::testutil
