// The lookups of specs by first-class resources and counters, and by whole resource addresses,
// over the SQLite store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "acqspecmgr/logger.h"
#include "acqspecmgr/manager_test_util.h"
#include "acqspecmgr/sqlite_store_test_util.h"
#include "plogger/log_capture.h"
#include "testing/log_lines.h"

namespace peldor::acqspecmgr::testutil {
namespace {

using peldor::testing::LineOf;

const std::string kMemUsage = "mem.capacity.usage.HOST";
const std::string kVmCpu = "cpu.capacity.usage.VM";

// The scheme is the same for every id made here, so two of them are equal exactly when type and
// value are.
pcommon::RsrcId RsrcIdOf(std::string type, std::string id) {
  return {std::move(type), std::move(id), "moid"};
}

// An edition of a counter whose instances are addressed by `types`; editions of one counter are
// numbered by their MID, so they come in ascending id order as the store answers them.
dbs::ExpandedCounterMetadataSummary Edition(const std::string& cid, dbs::MID mid,
                                            const std::vector<std::string>& types) {
  // The lookups read only the keys of TypeMap, so its values are filler. With no types at all the
  // first-class lookup would find the edition covered, since there is nothing left to cover.
  dbs::ExpandedCounterMetadataSummary e;
  e.Id = mid;
  e.CidMid = {cid, mid};
  for (const std::string& type : types) e.TypeMap[type] = "key of " + type;
  return e;
}

// Groups the editions by counter id and keeps the given order within a group. That order matters:
// the first edition a spec's counter accepts decides, and later ones are not looked at.
CounterSummaries Catalogue(std::vector<dbs::ExpandedCounterMetadataSummary> editions) {
  CounterSummaries catalogue;
  for (dbs::ExpandedCounterMetadataSummary& e : editions) {
    catalogue[e.CidMid.CID].push_back(std::move(e));
  }
  return catalogue;
}

// Starts from a host spec and replaces what the lookups look at. Tests that store several specs
// give each its own interval, so the records differ even where resources and counter are equal.
dbs::AcqSpec SpecOf(std::vector<dbs::ResourceIdSpec> resources, dbs::AcqSpecCidMid counter,
                    int64_t interval = 20) {
  dbs::AcqSpec spec = HostSpec("h-2");
  spec.Resources = std::move(resources);
  spec.Counters.Cidmid = std::move(counter);
  spec.IntervalSecs = interval;
  return spec;
}

// A manager over a store of its own, behind a gate. Specs are stored directly, unchecked, and
// unless they say otherwise expire ten minutes after the manager's start.
class Lookup {
 public:
  Lookup() { EXPECT_TRUE(h.Start()); }

  dbs::DbID Put(dbs::AcqSpec spec) {
    // Zero stands for "not given" here; a test that wants an expired spec passes a nonzero time,
    // which is kept.
    if (spec.Expiration == 0) spec.Expiration = Secs(h.clock) + 600;
    auto [id, err] = store.core->InsertAcqSpec(spec);
    EXPECT_FALSE(err) << err.Text();
    return id;
  }
  // Expects the lookup to succeed, so a test of a failing store calls the manager directly
  // instead.
  std::vector<dbs::DbID> ByFcr(const pcommon::RsrcIdSet& fcrs, const CounterSummaries& counters) {
    auto [specs, err] = h.manager->GetByFcrResourcesAndCounters(fcrs, counters);
    EXPECT_FALSE(err) << err.Text();
    return IdsOf(specs);
  }
  std::vector<dbs::DbID> ByAddress(
      const std::vector<std::vector<pcommon::RsrcId>>& addresses,
      const std::vector<dbs::ExpandedCounterMetadataSummary>& counters) {
    auto [specs, err] = h.manager->GetByResourcesAndCounters(addresses, counters);
    EXPECT_FALSE(err) << err.Text();
    return IdsOf(specs);
  }

  // Declared before the harness, which is built from its core and is destroyed first.
  GatedSqlite store;
  Harness h{store.core};
};

// Two conditions must hold in each case: a first-class resource of the spec is among fcrs, and
// every type of the deciding edition is covered. For example, a spec on HOST h-2 with MID 9 passes
// over edition 3 and stops at edition 9; if that one is addressed by HOST and VM, VM is not
// covered and the spec is left out, even though edition 3 would have fitted.
TEST(LookupByFcr, ASpecIsReturnedWhenTheDecidingEditionsTypesAreAllCovered) {
  // The last field says whether the MID counts; when it is false the 0 is ignored and any edition
  // is accepted.
  const dbs::AcqSpecCidMid mem{kMemUsage, 0, false};
  const dbs::AcqSpecCidMid mem9{kMemUsage, 9, true};
  const dbs::AcqSpecCidMid vmCpu{kVmCpu, 0, false};
  const pcommon::RsrcIdSet host2{RsrcIdOf("HOST", "h-2")};
  struct {
    const char* name;
    std::vector<dbs::ResourceIdSpec> resources;
    dbs::AcqSpecCidMid counter;
    std::vector<dbs::ExpandedCounterMetadataSummary> editions;
    pcommon::RsrcIdSet fcrs;
    bool returned;
  } cases[] = {
      {"the host's counter",
       {Rsrc("HOST", "h-2")},
       mem,
       {Edition(kMemUsage, 3, {"HOST"})},
       host2,
       true},
      {"the edition of the spec's MID decides",
       {Rsrc("HOST", "h-2")},
       mem9,
       {Edition(kMemUsage, 3, {"HOST"}), Edition(kMemUsage, 9, {"HOST", "VM"})},
       host2,
       false},
      {"editions of other MIDs are passed over",
       {Rsrc("HOST", "h-2")},
       mem9,
       {Edition(kMemUsage, 3, {"HOST", "VM"}), Edition(kMemUsage, 9, {"HOST"})},
       host2,
       true},
      {"without a MID the first edition decides",
       {Rsrc("HOST", "h-2")},
       mem,
       {Edition(kMemUsage, 3, {"HOST", "VM"}), Edition(kMemUsage, 9, {"HOST"})},
       host2,
       false},
      {"no edition of the spec's MID",
       {Rsrc("HOST", "h-2")},
       mem9,
       {Edition(kMemUsage, 3, {"HOST"})},
       host2,
       false},
      {"a counter the provider does not have",
       {Rsrc("HOST", "h-2")},
       vmCpu,
       {Edition(kMemUsage, 3, {"HOST"})},
       host2,
       false},
      {"all virtual machines of the host",
       {Rsrc("HOST", "h-2"), Rsrc("VM", "", "ALL")},
       vmCpu,
       {Edition(kVmCpu, 1, {"VM"})},
       host2,
       true},
      {"all virtual machines of the host, for a counter of both types",
       {Rsrc("HOST", "h-2"), Rsrc("VM", "", "ALL")},
       vmCpu,
       {Edition(kVmCpu, 1, {"HOST", "VM"})},
       host2,
       true},
      {"one virtual machine named beside the host is not the provider's",
       {Rsrc("HOST", "h-2"), Rsrc("VM", "vm-5")},
       vmCpu,
       {Edition(kVmCpu, 1, {"VM"})},
       host2,
       false},
      {"a virtual machine among the first-class resources",
       {Rsrc("VM", "vm-5")},
       vmCpu,
       {Edition(kVmCpu, 1, {"VM"})},
       {RsrcIdOf("HOST", "h-2"), RsrcIdOf("VM", "vm-5")},
       true},
      {"a virtual machine not among them",
       {Rsrc("VM", "vm-5")},
       vmCpu,
       {Edition(kVmCpu, 1, {"VM"})},
       host2,
       false},
      {"another host", {Rsrc("HOST", "h-3")}, mem, {Edition(kMemUsage, 3, {"HOST"})}, host2, false},
      {"a type that is not first-class is covered by naming it",
       {Rsrc("HOST", "h-2"), Rsrc("CLUSTER", "c-1")},
       mem,
       {Edition(kMemUsage, 3, {"CLUSTER", "HOST"})},
       host2,
       true},
  };
  // A fresh store and manager for each case, so the result is either the one id just stored or
  // empty.
  for (const auto& c : cases) {
    Lookup l;
    const dbs::DbID id = l.Put(SpecOf(c.resources, c.counter));
    const std::vector<dbs::DbID> got = l.ByFcr(c.fcrs, Catalogue(c.editions));
    EXPECT_EQ(got, c.returned ? std::vector{id} : std::vector<dbs::DbID>{}) << c.name;
  }
}

// Five specs on the same host, of which two come back: the others are expired, internal, or name a
// counter set that does not exist.
TEST(LookupByFcr, OnlyActiveSpecsWithCountersAreReturnedInStoreOrder) {
  Lookup l;
  const dbs::AcqSpecCidMid mem{kMemUsage, 0, false};
  dbs::AcqSpec expired = SpecOf({Rsrc("HOST", "h-2")}, mem, 30);
  // One second before the clock's present time. It goes straight into the store, after the manager
  // has already started.
  expired.Expiration = Secs(l.h.clock) - 1;
  l.Put(expired);
  l.h.clock.Advance(std::chrono::seconds(10));
  // A manager's expiry state begins at the time of its construction. Starting again ten seconds
  // later puts that time 11 seconds past the expiration, so the spec counts as done.
  ASSERT_TRUE(l.h.Start());

  l.h.sets->sets.push_back({.Id = 7, .Counters = std::vector{mem}, .Memo = ""});
  // Has no counter of its own; its counters come from set 7, which holds the memory counter, when
  // the lookup calls GetCidMids.
  dbs::AcqSpec bySet = SpecOf({Rsrc("HOST", "h-2")}, {}, 40);
  bySet.Counters.CounterSet = 7;
  dbs::AcqSpec missingSet = bySet;
  // No set has this id, so GetCidMids yields nothing and the spec is skipped with a log record,
  // while the lookup itself still succeeds.
  missingSet.Counters.CounterSet = 99;
  missingSet.IntervalSecs = 50;
  dbs::AcqSpec internal = SpecOf({Rsrc("HOST", "h-2")}, mem, 60);
  // The whole prefix is needed, semicolon included; what follows it does not matter. The manager
  // marks the record internal as it reads it.
  internal.Memo = "tuvora-qel-internal;x";
  // The two expected specs are stored first and last with the rejected ones between them, so the
  // result shows that skipping keeps the store's order.
  const dbs::DbID first = l.Put(SpecOf({Rsrc("HOST", "h-2")}, mem));
  l.Put(internal);
  l.Put(missingSet);
  const dbs::DbID second = l.Put(bySet);

  plogger::LogCapture log(Loggers());
  EXPECT_EQ(l.ByFcr({RsrcIdOf("HOST", "h-2")}, Catalogue({Edition(kMemUsage, 3, {"HOST"})})),
            (std::vector<dbs::DbID>{first, second}));
  EXPECT_TRUE(Has(LineOf(log.Text(), "No counters found for CounterSet"), "\"CounterSetID\": 99"))
      << log.Text();
}

TEST(LookupByFcr, TheRecordsSayWhatMatchedAndWhatFailed) {
  Lookup l;
  dbs::AcqSpec spec = HostSpec("h-2", kMemUsage);
  const dbs::DbID id = l.h.MustAdd(spec);
  const pcommon::RsrcIdSet host2{RsrcIdOf("HOST", "h-2")};

  plogger::LogCapture log(Loggers());
  EXPECT_EQ(l.ByFcr(host2, Catalogue({Edition(kMemUsage, 3, {"HOST"})})), std::vector{id});
  EXPECT_TRUE(Has(LineOf(log.Text(), "AcqSpec Appended"), "\"id\":" + std::to_string(id)))
      << log.Text();

  // The host still matches, but the catalogue has no entry for the spec's counter. The record
  // written for an empty result carries the catalogue that was asked about.
  EXPECT_TRUE(l.ByFcr(host2, Catalogue({Edition("cpu.other.HOST", 3, {"HOST"})})).empty());
  const std::string none =
      LineOf(log.Text(), "No matchingSpecs found for given list of counters and resources");
  EXPECT_TRUE(Has(none, "\"counters\"") && Has(none, "cpu.other.HOST")) << log.Text();

  const base::Error down = base::Error::New("store down");
  l.store.gate->Fail("GetAcqSpecs", down);
  // The empty catalogue plays no part, because the read fails before any spec is compared. The
  // store's error comes back unchanged, with no specs.
  auto [specs, err] = l.h.manager->GetByFcrResourcesAndCounters(host2, {});
  EXPECT_EQ(err, down);
  EXPECT_TRUE(specs.empty());
  const std::string failed = LineOf(log.Text(), "Error retrieving acqSpecs.");
  EXPECT_TRUE(Has(failed, "WARN") && Has(failed, "store down")) << log.Text();
}

TEST(LookupByFcr, ALookupWaitsForAnUpdateHeldInTheStoreAndSeesItsResult) {
  Lookup l;
  dbs::AcqSpec spec = HostSpec("h-2", kMemUsage);
  l.h.MustAdd(spec);
  dataaccesstest::CallGate& gate = *l.store.gate;
  // The update stops inside the store call while the manager's write lock is held, which is the
  // state a lookup must wait out.
  gate.Hold("UpdateAcqSpec");
  spec.IntervalSecs = 30;
  std::thread updater([&] { EXPECT_FALSE(l.h.manager->Update(spec)); });
  // Waits until the updater is really inside the store. Without this the lookup could take the
  // read lock first and find the old interval.
  ASSERT_EQ(gate.NextEntered(), "UpdateAcqSpec");

  // Adding and updating may have read the store already, so only reads beyond this count would
  // belong to the lookup.
  const int readsBefore = gate.Calls("GetAcqSpecs");
  std::atomic<bool> done{false};
  std::vector<dbs::AcqSpec> found;
  std::thread lookup([&] {
    found = l.h.manager
                ->GetByFcrResourcesAndCounters({RsrcIdOf("HOST", "h-2")},
                                               Catalogue({Edition(kMemUsage, 3, {"HOST"})}))
                .value;
    done = true;
  });
  // A lookup that ignored the lock would read the store meanwhile: give it the chance to.
  const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  // Both signs are checked for the whole 200 ms: the lookup has not finished, and it has not even
  // begun to read the store.
  while (std::chrono::steady_clock::now() < grace) {
    ASSERT_FALSE(done.load());
    ASSERT_EQ(gate.Calls("GetAcqSpecs"), readsBefore);
    std::this_thread::yield();
  }
  // Must come before the joins: the updater is held by the gate and the lookup by the updater's
  // lock, so neither could end otherwise.
  gate.Open("UpdateAcqSpec");
  updater.join();
  lookup.join();
  // The vector is read only after the join, so it needs no lock; the flag polled while the lookup
  // runs is atomic.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].IntervalSecs, 30);
}

// Both sides are sorted before they are compared, so the order within an address is irrelevant,
// while the number of equal listings sets how often a spec is returned.
TEST(LookupByAddress, AnAddressMatchesInAnyOrderOnceForEveryListing) {
  Lookup l;
  const dbs::AcqSpecCidMid mem{kMemUsage, 0, false};
  const dbs::DbID pair = l.Put(SpecOf({Rsrc("HOST", "h-2"), Rsrc("VM", "vm-5")}, mem));
  // Its address is the host alone: resources taken all together are no part of it.
  const dbs::DbID hostOnly = l.Put(SpecOf({Rsrc("HOST", "h-2"), Rsrc("VM", "", "ALL")}, mem, 30));
  // No types are needed, since this lookup compares only the counter's id and MID and never asks
  // which types the spec covers.
  const std::vector<dbs::ExpandedCounterMetadataSummary> editions = {Edition(kMemUsage, 3, {})};

  EXPECT_EQ(l.ByAddress({{RsrcIdOf("VM", "vm-5"), RsrcIdOf("HOST", "h-2")}}, editions),
            std::vector{pair});
  // The first and third listings are the same pair, so that spec appears twice. The results follow
  // the store, not the request: both copies precede the host-only spec although its listing is
  // second.
  EXPECT_EQ(l.ByAddress({{RsrcIdOf("VM", "vm-5"), RsrcIdOf("HOST", "h-2")},
                         {RsrcIdOf("HOST", "h-2")},
                         {RsrcIdOf("HOST", "h-2"), RsrcIdOf("VM", "vm-5")}},
                        editions),
            (std::vector<dbs::DbID>{pair, pair, hostOnly}));
  // Repeats within an address are not merged: three entries do not equal the stored two, even
  // though they name the same resources.
  EXPECT_TRUE(
      l.ByAddress({{RsrcIdOf("HOST", "h-2"), RsrcIdOf("VM", "vm-5"), RsrcIdOf("VM", "vm-5")}},
                  editions)
          .empty());
  // The address fits the host-only spec, so here it is the counter alone that rules it out.
  EXPECT_TRUE(l.ByAddress({{RsrcIdOf("HOST", "h-2")}}, {Edition("cpu.other.HOST", 3, {})}).empty());
}

// The ids are equal and only the MIDs differ, 9 against 3. The MID is compared only after the id
// has matched, so the record about differing MIDs depends on using the same counter here.
TEST(LookupByAddress, ACounterOfAnotherMIDDoesNotMatchAndTheRecordsSaySo) {
  Lookup l;
  l.Put(SpecOf({Rsrc("HOST", "h-2")}, {kMemUsage, 9, true}));
  plogger::LogCapture log(Loggers());
  EXPECT_TRUE(l.ByAddress({{RsrcIdOf("HOST", "h-2")}}, {Edition(kMemUsage, 3, {"HOST"})}).empty());
  const std::string mids = LineOf(log.Text(), "Mid's are different");
  EXPECT_TRUE(Has(mids, "\"dbsCidMid.mid\": 9") && Has(mids, "\"metaCtr.mid\": 3")) << log.Text();
  const std::string none =
      LineOf(log.Text(), "matchingSpecs is empty for given list of counters and resources");
  EXPECT_TRUE(Has(none, "\"counters\"") && Has(none, "\"resources\"") && Has(none, "h-2"))
      << log.Text();
}

}  // namespace
}  // namespace peldor::acqspecmgr::testutil
