/*
 * Checks the provider view on a fake clock, so ages are exact and no test waits, and then two
 * smaller parts of the same namespace: the view filled by addAll and upsert, and the event
 * channels. The provider tests build their records by hand and need neither a manager nor a
 * database. Lists are compared through sorted ids.
 */
#include "ppm/provider_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ppm/chandle_view.h"
#include "ppm/event_channels.h"

namespace peldor::ppm {
namespace {

using namespace std::chrono_literals;

// The host gets exactly one address, so a test can tell by the count whether a change to a copy
// reached the shared record.
Provider MakeProvider(dbs::DbID dbid, const std::string& moid) {
  slthelper::Host host;
  host.IdValue = moid;
  host.IPs = std::vector<std::string>{"127.0.0.1"};
  Provider p;
  p.Dbid = dbid;
  p.RsrcID = {"HOST", moid, "moid"};
  p.attributes = std::make_shared<const slthelper::Host>(host);
  return p;
}

// Sorted because the view walks an unordered map, which promises no order.
std::vector<std::string> Ids(std::vector<Provider> list) {
  std::vector<std::string> ids;
  for (const Provider& p : list) ids.push_back(p.RsrcID.IdValue);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Covers lookups by both ids and the two levels of copying: the provider records are copies, while
// the host record behind them is shared until AsSLTHost copies it.
TEST(ProviderView, LooksUpByEitherIdAndHandsOutCopies) {
  base::FakeClock clock;
  providerView view(clock);
  view.addList({MakeProvider(101, "a"), MakeProvider(102, "b")});
  EXPECT_EQ(view.size(), 2u);
  EXPECT_TRUE(view.isMember({"HOST", "a", "moid"}));
  // The third field is part of the id, so the same value with an empty one is a different
  // provider.
  EXPECT_FALSE(view.isMember({"HOST", "a", ""}));
  EXPECT_EQ(view.getByDbID(102)->RsrcID.IdValue, "b");
  EXPECT_FALSE(view.getByDbID(103).has_value());
  EXPECT_FALSE(view.get({"HOST", "c", "moid"}).has_value());

  std::optional<Provider> copy = view.get({"HOST", "a", "moid"});
  ASSERT_TRUE(copy.has_value());
  copy->trackingSn = 77;
  // The 77 went into the copy only, so the view still has 0.
  EXPECT_EQ(view.get({"HOST", "a", "moid"})->trackingSn, 0);
  EXPECT_TRUE(view.updateTrackingSn({"HOST", "a", "moid"}, 5));
  // The update went in by resource id and is read by row id, which shows that both lead to the
  // same record.
  EXPECT_EQ(view.getByDbID(101)->trackingSn, 5);
  EXPECT_FALSE(view.updateTrackingSn({"HOST", "c", "moid"}, 5));

  // The host record is shared by the copies; AsSLTHost is a copy of its own.
  std::optional<slthelper::Host> own = copy->AsSLTHost();
  ASSERT_TRUE(own.has_value());
  own->IPs->push_back("10.0.0.9");
  // `own` now has two addresses. Still finding one here shows that AsSLTHost did not hand out the
  // shared list.
  EXPECT_EQ(view.get({"HOST", "a", "moid"})->AsSLTHost()->IPs->size(), 1u);
  EXPECT_FALSE(Provider{}.IsSLTHost());
  EXPECT_FALSE(Provider{}.AsSLTHost().has_value());
  EXPECT_NE(copy->String().find("HOST,a,moid"), std::string::npos) << copy->String();
}

// Walks one provider through marked, marked again, available and removed, checking the record's
// time and the size of the set at each change.
TEST(ProviderView, AvailabilityMarksKeepTheFirstTime) {
  base::FakeClock clock;
  providerView view(clock);
  const pcommon::RsrcId a{"HOST", "a", "moid"};
  view.add(MakeProvider(101, "a"));
  const base::Time first = clock.Now();

  availabilityChange c = view.setIsAvailable(false, a);
  EXPECT_EQ(c.before, true);
  EXPECT_EQ(c.after.becameTemporarilyUnavailableAt, first);
  EXPECT_FALSE(view.isAvailable(a));
  // Being temporarily unavailable does not end membership, so callers must ask the two questions
  // separately.
  EXPECT_TRUE(view.isMember(a));
  EXPECT_EQ(view.temporarilyUnavailableCount(), 1u);

  // Moves the clock so that a second mark which overwrote the time would show as 30 s later.
  clock.Advance(30s);
  c = view.setIsAvailable(false, a);
  EXPECT_EQ(c.before, false);
  EXPECT_EQ(c.after.becameTemporarilyUnavailableAt, first);

  c = view.setIsAvailable(true, a);
  EXPECT_EQ(c.before, false);
  EXPECT_EQ(c.after.becameTemporarilyUnavailableAt, base::Time{});
  EXPECT_TRUE(view.isAvailable(a));
  EXPECT_EQ(view.temporarilyUnavailableCount(), 0u);

  // Marking an unknown provider reports no earlier availability and does not add it.
  EXPECT_FALSE(view.setIsAvailable(false, {"HOST", "x", "moid"}).before.has_value());
  EXPECT_FALSE(view.isAvailable({"HOST", "x", "moid"}));

  // Removing a temporarily unavailable provider clears its mark too.
  std::ignore = view.setIsAvailable(false, a);
  // Removal has to clear all three structures: the count drops to 0, row id 101 finds nothing, and
  // a second removal returns no value.
  EXPECT_TRUE(view.remove(a).has_value());
  EXPECT_EQ(view.temporarilyUnavailableCount(), 0u);
  EXPECT_FALSE(view.getByDbID(101).has_value());
  EXPECT_FALSE(view.remove(a).has_value());
}

TEST(ProviderView, RemovesWhatTheListLacks) {
  base::FakeClock clock;
  providerView view(clock);
  view.addList({MakeProvider(101, "a"), MakeProvider(102, "b"), MakeProvider(103, "c")});
  std::ignore = view.setIsAvailable(false, {"HOST", "c", "moid"});
  // The kept records have row id 0, so "b" survives only if matching goes by resource id. "z" is
  // not in the view and has no effect.
  std::vector<Provider> removed =
      view.removeIfNotInList({MakeProvider(0, "b"), MakeProvider(0, "z")});
  EXPECT_EQ(Ids(removed), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(Ids(view.filter([](const Provider&) { return true; })),
            (std::vector<std::string>{"b"}));
  // "c" was the one marked provider, so its mark must go with its record.
  EXPECT_EQ(view.temporarilyUnavailableCount(), 0u);
  EXPECT_FALSE(view.getByDbID(101).has_value());
  // An empty list keeps nothing, so the last provider goes as well.
  EXPECT_EQ(Ids(view.removeIfNotInList({})), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(view.filter([](const Provider&) { return true; }).empty());
}

// Pins the limit to the second. "early" is marked at 0 s and "late" at 2 s, so the checks at 601,
// 602 and 603 s find "late" aged 599, 600 and 601 s. "up" is never marked and must stay
// throughout.
TEST(ProviderView, TemporarilyUnavailableLeavesAfterSixHundredSeconds) {
  base::FakeClock clock;
  providerView view(clock);
  view.addList({MakeProvider(101, "early"), MakeProvider(102, "late"), MakeProvider(103, "up")});
  std::ignore = view.setIsAvailable(false, {"HOST", "early", "moid"});
  clock.Advance(2s);
  std::ignore = view.setIsAvailable(false, {"HOST", "late", "moid"});

  clock.Advance(599s);  // early: 601 s, late: 599 s
  EXPECT_EQ(Ids(view.transitionTemporarilyUnavailable2Unavailable()),
            (std::vector<std::string>{"early"}));
  clock.Advance(1s);  // late: exactly 600 s
  // An age of exactly 600 s is not yet over the limit.
  EXPECT_TRUE(view.transitionTemporarilyUnavailable2Unavailable().empty());
  clock.Advance(1s);
  EXPECT_EQ(Ids(view.transitionTemporarilyUnavailable2Unavailable()),
            (std::vector<std::string>{"late"}));
  EXPECT_EQ(Ids(view.filter([](const Provider&) { return true; })),
            (std::vector<std::string>{"up"}));
  EXPECT_EQ(view.temporarilyUnavailableCount(), 0u);
}

TEST(ChandleView, AddKeepsAndUpsertOverwrites) {
  chandleCounterView view;
  // Both calls accept a null map and leave the view empty.
  view.addAll(nullptr);
  view.upsert(nullptr);
  EXPECT_EQ(view.size(), 0u);
  const std::map<dbs::DbID, dbs::CidMid> first = {{101, {statsprovider::CID("a"), 1}},
                                                  {102, {statsprovider::CID("b"), 2}}};
  view.addAll(&first);
  // Row 102 is in both maps with different values, which is what separates the two calls: addAll
  // leaves "b" and 2 in place, upsert replaces them with "b2" and 3.
  const std::map<dbs::DbID, dbs::CidMid> second = {{102, {statsprovider::CID("b2"), 3}},
                                                   {103, {statsprovider::CID("c"), 4}}};
  view.addAll(&second);
  EXPECT_EQ(view.GetCidMidFromChandle(102).cid, statsprovider::CID("b"));
  view.upsert(&second);
  CidMidFromChandle got = view.GetCidMidFromChandle(102);
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.cid, statsprovider::CID("b2"));
  EXPECT_EQ(got.mid, 3);
  // Rows 101, 102 and 103 count once each, however often they were passed.
  EXPECT_EQ(view.size(), 3u);
}

// Shows that a channel without room loses the event instead of holding up the sender, and that
// each loss is counted.
TEST(EventChannels, FansOutInOrderWithoutWaiting) {
  eventChannels channels(createEvent);
  int64_t sent = 0;
  int64_t dropped = 0;
  channels.setCountConsumers(
      std::make_shared<util::ConsumerFuncInt64>([&](int64_t n) { sent += n; }),
      std::make_shared<util::ConsumerFuncInt64>([&](int64_t n) { dropped += n; }));
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // With capacity 0 and nobody receiving, this channel can't take an event, while the one with
  // capacity 2 can. One send therefore gives one sent and one dropped.
  base::Chan<Event> full = *channels.create(ctx, 0);
  base::Chan<Event> roomy = *channels.create(ctx, 2);
  EXPECT_EQ(channels.numOpenChannels(), 2u);

  fanOut n = channels.send(ctx, ProviderNew, MakeProvider(101, "a"));
  EXPECT_EQ(n.sent, 1);
  EXPECT_EQ(n.dropped, 1);
  EXPECT_EQ(sent, 1);
  EXPECT_EQ(dropped, 1);
  std::optional<Event> got = roomy.TryRecv();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Type(), ProviderNew);
  EXPECT_EQ(got->RsrcID(), (pcommon::RsrcId{"HOST", "a", "moid"}));
  EXPECT_FALSE(got->Metadata().has_value());

  // When the event can't be made, the channel has room but stays empty, and the event counts as
  // dropped.
  eventChannels failing([](ProviderManagerEvent, const Provider&) -> base::Result<Event> {
    return {{}, base::Error::New("no event")};
  });
  base::Chan<Event> ch = *failing.create(ctx, 1);
  n = failing.send(ctx, ProviderRemoved, MakeProvider(101, "a"));
  EXPECT_EQ(n.sent, 0);
  EXPECT_EQ(n.dropped, 1);
  EXPECT_EQ(ch.Len(), 0u);

  // `roomy` has been emptied and has space again, so a count of 0 comes from the cancelled
  // context, which also prevents new channels. close() then closes both existing ones.
  cancel();
  n = channels.send(ctx, ProviderRemoved, MakeProvider(101, "a"));
  EXPECT_EQ(n.sent, 0);
  EXPECT_FALSE(channels.create(ctx, 1).has_value());
  channels.close();
  EXPECT_TRUE(full.IsClosed());
  EXPECT_TRUE(roomy.IsClosed());
  EXPECT_EQ(channels.numOpenChannels(), 0u);
}

}  // namespace
}  // namespace peldor::ppm
