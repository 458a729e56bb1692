// Expiry of specs: the manager over the in-memory store behind a gate, on a fake clock, with
// recording listeners, endpoint handler and hooks. A pass runs on the manager's own task, so each
// test moves the clock and then waits for the pass to be recorded.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "acqspecmgr/sqlite_store_test_util.h"
#include "acqspecmgr/store_suite.h"

namespace peldor::acqspecmgr::testutil {
namespace {

using peldor::testing::Eventually;
using peldor::testing::SummaryTotals;
using peldor::testing::SummaryTotalsOf;

// The tests compare two readings rather than absolute values, so what earlier managers recorded
// does not matter.
SummaryTotals Totals(std::string_view name) {
  return SummaryTotalsOf(introspect::RegistryName(name));
}

// Keeps the order of `events`, which the test of expiry in store order relies on.
std::vector<Event> OfType(const std::vector<Event>& events, acqspecevent::EType type) {
  std::vector<Event> out;
  for (const Event& e : events) {
    if (e.Type == type) out.push_back(e);
  }
  return out;
}

// A manager over a fresh store behind a gate.
struct Rig {
  Rig() { EXPECT_TRUE(h.Start()); }

  // A host spec expiring `secs` seconds from now.
  dbs::AcqSpec Expiring(const std::string& host, int64_t secs) {
    dbs::AcqSpec spec = HostSpec(host);
    spec.Expiration = Secs(h.clock) + secs;
    h.MustAdd(spec);
    // Returned after the Add, because the tests compare its Id with the ids the handler and the
    // listeners are told.
    return spec;
  }
  // Moves the clock by `d` and waits for the pass that follows.
  void AdvanceToPass(base::Duration d) {
    // Read before the clock moves: a pass that ended before the reading would be counted in
    // `before`, and the wait would then want one more.
    const uint64_t before = Harness::ExpiryPasses();
    h.clock.Advance(d);
    EXPECT_TRUE(Harness::WaitExpiryPasses(before + 1));
  }
  // Waits until the endpoint handler has heard of `n` expiries in all; their ids.
  std::vector<dbs::DbID> WaitExpired(std::size_t n) {
    // A pass updates its summary before it announces anything, so a recorded pass does not mean
    // the handler has heard yet; hence the separate wait. `n` counts from the start of the rig,
    // not from the last call.
    EXPECT_TRUE(Eventually([&] { return h.handler->Ids("expired").size() >= n; }));
    return h.handler->Ids("expired");
  }
  std::vector<dbs::ResourceSpec> Unregistered() {
    std::vector<dbs::ResourceSpec> out;
    for (const HookCall& c : h.watched->Calls("_handleFcrUnregistrations")) {
      out.insert(out.end(), c.fcrSpecs.begin(), c.fcrSpecs.end());
    }
    return out;
  }

  // Declared before `h`, which is built from store.core; members are destroyed in reverse order,
  // so the harness goes before the gate.
  GatedSqlite store;
  Harness h{store.core};
};

// Both rounds expire the same spec and differ only in whether a second spec with an equal FCR spec
// outlives it, which heldAfter looks for before the host is unregistered.
TEST(Expiry, ASpecExpiresWhenDueAndStaysStoredItsHostReleasedUnlessHeld) {
  for (const bool heldByInternal : {false, true}) {
    SCOPED_TRACE(heldByInternal ? "another spec holds the host" : "nothing else holds the host");
    Rig r;
    base::Chan<Event> first = r.h.Listen();
    base::Chan<Event> second = r.h.Listen();
    if (heldByInternal) {
      // Same host but another counter, and due at 60 s: at the pass at 30 s its expiration is
      // still ahead, so it holds h1. Its memo makes it internal, so the listeners below see no NEW
      // event for it and the snapshot leaves it out.
      dbs::AcqSpec holder = HostSpec("h1", "mem.usage");
      holder.Memo = "tuvora-qel-internal;x";
      holder.Expiration = Secs(r.h.clock) + 60;
      r.h.MustAdd(holder);
    }
    const double firedBefore = Metric(kExprTimerFireCountName);
    const SummaryTotals unregsBefore = Totals(kRsrcUnregsDueToExprSummaryName);
    const dbs::AcqSpec spec = r.Expiring("h1", 30);

    // The clock lands exactly on the expiration; takeExpired counts that second as due, since it
    // compares with <=.
    r.AdvanceToPass(30s);
    EXPECT_EQ(r.WaitExpired(1), std::vector<dbs::DbID>{spec.Id});
    const dbs::AcqSpec told = r.h.handler->Calls().back().spec;
    EXPECT_EQ(told.Resources, spec.Resources);
    EXPECT_EQ(told.Expiration, spec.Expiration);
    for (const base::Chan<Event>& listener : {first, second}) {
      const std::vector<Event> events = Drain(listener);
      // Two events in both rounds, each listener getting its own full set rather than sharing one.
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[0].Type, acqspecevent::NEW);
      EXPECT_EQ(events[1].Type, acqspecevent::EXPIRED);
      EXPECT_EQ(events[1].AcqSpec->Id, spec.Id);
      EXPECT_EQ(events[1].AcqSpec->Expiration, spec.Expiration);
    }
    EXPECT_EQ(Metric(kExprTimerFireCountName), firedBefore + 1);
    // The pass records its own second here, and from then on a spec expiring at or before it
    // counts as done.
    EXPECT_EQ(r.h.watched->LastExprActionSecs(), Secs(r.h.clock));

    // Expiring does not delete: the spec can still be fetched by id with its old expiration, while
    // the snapshot for a new listener omits it as done.
    auto [stored, err] = r.h.manager->RetrieveByDbID(spec.Id);
    EXPECT_FALSE(err);
    EXPECT_EQ(stored.Expiration, spec.Expiration);
    EXPECT_TRUE(r.h.manager->CreateEventChannel(10).Snapshot.empty());

    const SummaryTotals unregs = Totals(kRsrcUnregsDueToExprSummaryName);
    // The summary is updated once by a pass even when there is nothing to unregister, so the count
    // rises by one in both rounds and only the sum tells them apart.
    EXPECT_EQ(unregs.count, unregsBefore.count + 1);
    if (heldByInternal) {
      EXPECT_TRUE(r.Unregistered().empty());
      EXPECT_EQ(unregs.sum, unregsBefore.sum);
    } else {
      EXPECT_EQ(r.Unregistered(), std::vector<dbs::ResourceSpec>{spec.GetFcrSpec()});
      EXPECT_EQ(unregs.sum, unregsBefore.sum + 1);
    }
  }
}

TEST(Expiry, SpecsDueInOneSecondExpireInOnePassInStoreOrder) {
  // Read before the rig exists, because its constructor starts the manager, whose task runs a pass
  // before it first waits for a timer.
  const SummaryTotals atStart = Totals(kExpiredAcsSpecSummaryName);
  Rig r;
  // The first pass found nothing, and says so.
  const SummaryTotals started = Totals(kExpiredAcsSpecSummaryName);
  EXPECT_EQ(started.count, atStart.count + 1);
  EXPECT_EQ(started.sum, atStart.sum);

  base::Chan<Event> listener = r.h.Listen();
  const dbs::AcqSpec a = r.Expiring("h1", 20);
  const dbs::AcqSpec b = r.Expiring("h2", 20);
  const dbs::AcqSpec later = r.Expiring("h3", 40);
  // At 20 s both a and b are due and h3 is not. One pass collects both, walking the specs in the
  // order the store lists them, so a is announced before b.
  r.AdvanceToPass(20s);
  EXPECT_EQ(r.WaitExpired(2), (std::vector<dbs::DbID>{a.Id, b.Id}));
  const std::vector<Event> expired = OfType(Drain(listener), acqspecevent::EXPIRED);
  ASSERT_EQ(expired.size(), 2u);
  EXPECT_EQ(expired[0].AcqSpec->Id, a.Id);
  EXPECT_EQ(expired[1].AcqSpec->Id, b.Id);
  const SummaryTotals passed = Totals(kExpiredAcsSpecSummaryName);
  EXPECT_EQ(passed.count, started.count + 1);
  // One pass with two expired specs: the count goes up by one, the sum by two.
  EXPECT_EQ(passed.sum, started.sum + 2);
  // The same pass sets the timer again, to the earliest spec that is not done, here the one due at
  // 40 s.
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(later.Id, later.Expiration));
}

// Walks through the cases of _handleModOfAcqSpec and _handleDelOfAcqSpec, reading after each
// change which spec the timer is set for, and then lets the clock show that the passes agree.
TEST(Expiry, TheTimerFollowsTheEarliestPendingSpec) {
  Rig r;
  dbs::AcqSpec a = r.Expiring("h1", 100);
  const dbs::AcqSpec b = r.Expiring("h2", 200);
  dbs::AcqSpec c = r.Expiring("h3", 300);
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(a.Id, a.Expiration));

  // The timed spec moves later: the next earliest takes over.
  a.Expiration = Secs(r.h.clock) + 250;
  ASSERT_FALSE(r.h.manager->Update(a));
  // a moved from 100 to 250, later than the timed second, and was the timed spec itself, so the
  // store is read for the earliest: b at 200 comes before a at 250 and c at 300.
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(b.Id, b.Expiration));
  // Another spec moves earlier than the timed one: it takes over.
  c.Expiration = Secs(r.h.clock) + 50;
  ASSERT_FALSE(r.h.manager->Update(c));
  // 50 is earlier than b's 200, so c is taken directly, with no need to read the store.
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(c.Id, c.Expiration));
  // Deleting the timed spec points at the next; deleting another leaves the timer.
  ASSERT_FALSE(r.h.manager->DeleteByDbID(c.Id));
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(b.Id, b.Expiration));
  const dbs::AcqSpec d = r.Expiring("h4", 400);
  ASSERT_FALSE(r.h.manager->DeleteByDbID(d.Id));
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(b.Id, b.Expiration));

  // The timer rings for b, not for the moved a.
  r.AdvanceToPass(200s);
  // The clock stands at 200 s: b is due, a is not until 250, which the next 50 s reach.
  EXPECT_EQ(r.WaitExpired(1), std::vector<dbs::DbID>{b.Id});
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(a.Id, a.Expiration));
  r.AdvanceToPass(50s);
  EXPECT_EQ(r.WaitExpired(2), (std::vector<dbs::DbID>{b.Id, a.Id}));

  // After deleting everything nothing is pending until the next Add.
  r.Expiring("h5", 100);
  ASSERT_FALSE(r.h.manager->DeleteAllAcqSpecs());
  // Id 0 with maxExprTimeSec is how the state says that nothing is pending; any earlier expiration
  // added later then takes the timer.
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(dbs::DbID{0}, maxExprTimeSec));
  const dbs::AcqSpec f = r.Expiring("h6", 100);
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(f.Id, f.Expiration));
  r.AdvanceToPass(100s);
  EXPECT_EQ(r.WaitExpired(3), (std::vector<dbs::DbID>{b.Id, a.Id, f.Id}));
}

// Being done depends only on the expiration compared with the last pass, so moving it past that
// pass makes a spec pending again, with its events, its registration and its expiry.
TEST(Expiry, AnExpiredSpecGivenALaterExpirationExpiresAgain) {
  Rig r;
  base::Chan<Event> listener = r.h.Listen();
  const double firedBefore = Metric(kExprTimerFireCountName);
  dbs::AcqSpec spec = r.Expiring("h1", 30);
  r.AdvanceToPass(30s);
  r.WaitExpired(1);
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(dbs::DbID{0}, maxExprTimeSec));

  spec.Expiration = Secs(r.h.clock) + 60;
  ASSERT_FALSE(r.h.manager->Update(spec));
  // Now + 60 is below maxExprTimeSec, the value held while nothing is pending, so the update takes
  // the timer.
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(spec.Id, spec.Expiration));
  r.AdvanceToPass(60s);
  EXPECT_EQ(r.WaitExpired(2), (std::vector<dbs::DbID>{spec.Id, spec.Id}));

  std::vector<acqspecevent::EType> types;
  for (const Event& e : Drain(listener)) types.push_back(e.Type);
  EXPECT_EQ(types, (std::vector{acqspecevent::NEW, acqspecevent::EXPIRED, acqspecevent::MODIFIED,
                                acqspecevent::EXPIRED}));
  // Registered at the Add, released, registered again by the update, released again.
  std::vector<std::string> hooks;
  for (const HookCall& c : r.h.watched->CallsAbout(spec.Id)) {
    // Hook calls that carry no FCR specs are left out, leaving just the registrations and
    // unregistrations.
    if (!c.fcrSpecs.empty()) hooks.push_back(c.hook);
  }
  EXPECT_EQ(hooks,
            (std::vector<std::string>{"_handleFcrRegistrations", "_handleFcrUnregistrations",
                                      "_handleFcrRegistrations", "_handleFcrUnregistrations"}));
  EXPECT_EQ(Metric(kExprTimerFireCountName), firedBefore + 2);
}

// An endpoint handler whose first HandleCreateAcqSpec waits until the test lets it go.
class BlockingHandler final : public communicationmgr::AcqSpecReqHandler {
 public:
  // Only the first call can wait, since released_ stays true once set. The lock is dropped before
  // the call is recorded, so mu_ covers no more than the two flags.
  void HandleCreateAcqSpec(const dbs::AcqSpec& spec) override {
    std::unique_lock lock(mu_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_; });
    lock.unlock();
    calls.HandleCreateAcqSpec(spec);
  }
  void HandleDeleteAcqSpec(const dbs::AcqSpec& spec) override { calls.HandleDeleteAcqSpec(spec); }
  void HandleExpiredAcqSpec(const dbs::AcqSpec& spec) override { calls.HandleExpiredAcqSpec(spec); }
  void HandleUpdateAcqSpec(const dbs::AcqSpec& spec) override { calls.HandleUpdateAcqSpec(spec); }

  // Returns at once if the handler was entered earlier: the flag stays set, so a notification sent
  // before this wait is not lost.
  void WaitEntered() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return entered_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  RecordingHandler calls;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool released_ = false;
};

// The spec is pending when the manager starts and due before its first pass. The start second lies
// before its expiration, so the spec is not taken for one that expired earlier, and the first pass
// has to expire it.
TEST(Expiry, ASpecFallingDueWhileTheManagerStartsIsExpiredByTheFirstPass) {
  Rig r;
  const dbs::AcqSpec spec = r.Expiring("h1", 10);
  const dbs::AcqSpec later = r.Expiring("h2", 100);

  // The harness lets go of the first manager before a second one is started over the same store.
  r.h.manager = nullptr;
  r.h.sync = nullptr;
  r.h.watched = nullptr;
  auto blocking = std::make_shared<BlockingHandler>();
  Config config = r.h.MakeConfig();
  config.Commmgr = blocking;
  Handles restarted;
  // On its own thread because start() blocks in the handler until Release(), which this thread
  // calls; started here it would never return.
  std::thread starter([&] {
    restarted = start(config, [](const Config& c) { return std::make_shared<acqSpecMgr>(c); });
  });
  blocking->WaitEntered();
  // Moved only once the handler is waiting. Any sooner, the manager could take a start second past
  // the spec's expiration and count it as done, and no EXPIRED would follow. Now 15 s is past the
  // spec's 10 s but short of the other's 100 s.
  r.h.clock.Advance(15s);
  blocking->Release();
  // Joined before `restarted` is read, since the starting thread writes it.
  starter.join();
  ASSERT_TRUE(restarted.manager);

  EXPECT_TRUE(Eventually([&] { return !blocking->calls.Ids("expired").empty(); }));
  EXPECT_EQ(blocking->calls.Ids("create"), (std::vector<dbs::DbID>{spec.Id, later.Id}));
  EXPECT_EQ(blocking->calls.Ids("expired"), std::vector<dbs::DbID>{spec.Id});
  const std::vector<Event> snapshot = restarted.manager->CreateEventChannel(10).Snapshot;
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].AcqSpec->Id, later.Id);
}

TEST(Expiry, AStoreThatCannotBeReadDelaysExpiryByTheRetry) {
  Rig r;
  const dbs::AcqSpec spec = r.Expiring("h1", 30);
  const int64_t lastPass = r.h.watched->LastExprActionSecs();
  const SummaryTotals before = Totals(kExpiredAcsSpecSummaryName);
  // The failure has to be in place before the clock moves, so that the pass at 30 s is the one to
  // meet it.
  r.store.gate->Fail("GetAcqSpecs", base::Error::New("store down"));
  r.AdvanceToPass(30s);
  const SummaryTotals failed = Totals(kExpiredAcsSpecSummaryName);
  EXPECT_EQ(failed.count, before.count + 1);
  EXPECT_EQ(failed.sum, before.sum);
  // Unchanged, which is what lets the retry work: had the failed pass recorded its second, the
  // spec would count as done and never be announced.
  EXPECT_EQ(r.h.watched->LastExprActionSecs(), lastPass);
  EXPECT_TRUE(r.h.handler->Ids("expired").empty());

  // No expiry timer is behind this pass; the retry timer brings it, and it finds at 60 s the spec
  // that was due at 30 s.
  r.AdvanceToPass(30s);
  EXPECT_EQ(r.WaitExpired(1), std::vector<dbs::DbID>{spec.Id});
  EXPECT_EQ(r.h.watched->LastExprActionSecs(), Secs(r.h.clock));
}

TEST(Expiry, AFailedLookupForTheNextSpecIsRetried) {
  Rig r;
  const dbs::AcqSpec timed = r.Expiring("h1", 100);
  const dbs::AcqSpec next = r.Expiring("h2", 200);
  plogger::LogCapture log(Loggers());
  r.store.gate->Fail("GetAcqSpecs", base::Error::New("store down"));
  // The delete itself succeeds; what fails is the read that looks for the next spec to time, so
  // the timer is left with nothing and the retry timer is set.
  ASSERT_FALSE(r.h.manager->DeleteByDbID(timed.Id));
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(dbs::DbID{0}, maxExprTimeSec));
  EXPECT_TRUE(Has(log.Text(), "Error retrieving acqSpecs.")) << log.Text();

  r.AdvanceToPass(30s);
  EXPECT_EQ(r.h.watched->TimedSpec(), std::pair(next.Id, next.Expiration));
  // 30 s and 170 s add up to the 200 s at which the second spec is due, so the retried pass cost
  // it no delay.
  r.AdvanceToPass(170s);
  EXPECT_EQ(r.WaitExpired(1), std::vector<dbs::DbID>{next.Id});
}

}  // namespace
}  // namespace peldor::acqspecmgr::testutil
