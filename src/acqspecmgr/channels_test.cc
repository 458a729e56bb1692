// The listener registry: copies per listener, drops on full channels, hand-over on capacity 0
// and sends racing registrations.
#include "acqspecmgr/channels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "base/sync/context.h"

namespace peldor::acqspecmgr {
namespace {

using acqspecevent::Event;

// Fills the nested list and set as well as the plain fields, so that a copy sharing them with its
// source would be caught by the ownership test.
dbs::AcqSpec Spec(int64_t id) {
  dbs::AcqSpec s;
  s.Id = id;
  s.Counters.Cidmid.CID = "cpu.usage";
  s.Resources = std::vector<dbs::ResourceIdSpec>{{{"HOST", "host-1", "moid"}, "EQUAL"}};
  s.IntervalSecs = 20;
  s.EndpointSpecIDs = std::set<dbs::DbID>{4};
  return s;
}

// Takes what is in the channel now, oldest first, and stops at the first empty attempt without
// waiting.
std::vector<Event> Drain(const base::Chan<Event>& ch) {
  std::vector<Event> out;
  while (std::optional<Event> e = ch.TryRecv()) out.push_back(std::move(*e));
  return out;
}

TEST(Channels, WithNoListenerNothingIsSentOrDropped) {
  _channels channels;
  const _channels::sendResult r = channels.send(acqspecevent::NEW, Spec(1));
  EXPECT_EQ(r.sent, 0);
  EXPECT_EQ(r.dropped, 0);
}

TEST(Channels, AFullChannelDropsOnlyItsOwnEvents) {
  _channels channels;
  base::Chan<Event> small = channels.create(1);
  base::Chan<Event> large = channels.create(4);
  // Sent and dropped per send: the first fits both channels, then the small one is full and only
  // the large one, with room for 4, takes the other two.
  const int want[][2] = {{2, 0}, {1, 1}, {1, 1}};
  for (int i = 0; i < 3; ++i) {
    const _channels::sendResult r = channels.send(acqspecevent::NEW, Spec(i + 1));
    EXPECT_EQ(r.sent, want[i][0]) << i;
    EXPECT_EQ(r.dropped, want[i][1]) << i;
  }
  const std::vector<Event> first = Drain(small);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].AcqSpec->Id, 1);
  const std::vector<Event> second = Drain(large);
  ASSERT_EQ(second.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(second[i].Type, acqspecevent::NEW);
    EXPECT_EQ(second[i].AcqSpec->Id, i + 1);
  }
}

TEST(Channels, EachListenerOwnsItsCopyInTheOrderSent) {
  _channels channels;
  base::Chan<Event> a = channels.create(4);
  base::Chan<Event> b = channels.create(4);
  dbs::AcqSpec spec = Spec(9);
  std::ignore = channels.send(acqspecevent::EDeletedFCR, spec);
  // Changed between the sends, so the first event must still show 20 and the second 30.
  spec.IntervalSecs = 30;
  std::ignore = channels.send(acqspecevent::MODIFIED, spec);
  spec.IntervalSecs = 60;  // the caller's record is not what the listeners hold

  std::vector<Event> fromA = Drain(a);
  const std::vector<Event> fromB = Drain(b);
  ASSERT_EQ(fromA.size(), 2u);
  ASSERT_EQ(fromB.size(), 2u);
  EXPECT_EQ(fromA[0].Type, acqspecevent::EDeletedFCR);
  EXPECT_EQ(fromA[0].AcqSpec->IntervalSecs, 20);
  EXPECT_EQ(fromA[1].Type, acqspecevent::MODIFIED);
  EXPECT_EQ(fromA[1].AcqSpec->IntervalSecs, 30);
  // Different objects for the same event; the edits that follow then check that the nested list
  // and set are separate too.
  EXPECT_NE(fromA[1].AcqSpec.get(), fromB[1].AcqSpec.get());
  fromA[1].AcqSpec->Resources->clear();
  fromA[1].AcqSpec->EndpointSpecIDs->insert(5);
  EXPECT_EQ(fromB[1].AcqSpec->Resources->size(), 1u);
  EXPECT_EQ(*fromB[1].AcqSpec->EndpointSpecIDs, std::set<dbs::DbID>{4});
}

TEST(Channels, ACapacityOfZeroTakesAnEventOnlyWhileItsListenerWaits) {
  _channels channels;
  base::Chan<Event> ch = channels.create(0);
  // The channel is registered but nobody waits in Recv, so the offer counts as dropped.
  EXPECT_EQ(channels.send(acqspecevent::NEW, Spec(1)).dropped, 1);

  std::optional<Event> got;
  std::thread listener([&] {
    base::RecvResult<Event> r = ch.Recv(base::Context::Background());
    if (r.ok()) got = std::move(r.item);
  });
  // The send succeeds once the listener has reached Recv; until then each attempt is dropped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int sent = 0;
  // Ends at the first successful send, so the listener gets exactly one event. The deadline bounds
  // the attempts, and the short sleep gives the listener time to reach Recv.
  while (sent == 0 && std::chrono::steady_clock::now() < deadline) {
    sent = channels.send(acqspecevent::DELETED, Spec(2)).sent;
    if (sent == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // `got` is a plain variable written by the listener, so it may be read only after the join.
  listener.join();
  EXPECT_EQ(sent, 1);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Type, acqspecevent::DELETED);
  EXPECT_EQ(got->AcqSpec->Id, 2);
}

TEST(Channels, SendsAndRegistrationsMayRunAtOnce) {
  _channels channels;
  constexpr int kSenders = 4;
  constexpr int kEach = 50;
  // Room for all 4 times 50, or 200, events, so no send drops although nothing is drained until
  // the senders are done.
  base::Chan<Event> first = channels.create(kSenders * kEach);
  std::vector<base::Chan<Event>> late;
  std::vector<std::thread> threads;
  for (int t = 0; t < kSenders; ++t) {
    threads.emplace_back([&channels, t] {
      for (int i = 0; i < kEach; ++i) {
        // Each sender has its own run of ids: sender 0 uses 1 to 50, and sender 2 uses 101 to 150.
        const _channels::sendResult r = channels.send(acqspecevent::NEW, Spec(t * kEach + i + 1));
        EXPECT_EQ(r.dropped, 0);
      }
    });
  }
  // Registered while the senders run, so each of these channels may hold anything from no events
  // to all 200; only their order can be checked.
  for (int i = 0; i < 10; ++i) late.push_back(channels.create(kSenders * kEach));
  for (std::thread& t : threads) t.join();
  // This channel was registered before any sender started, so it must have every event.
  EXPECT_EQ(Drain(first).size(), static_cast<size_t>(kSenders * kEach));
  // A listener that joined midway sees each sender's events in the order that sender sent them.
  for (const base::Chan<Event>& ch : late) {
    // Starts at 0, below the lowest id of 1, so each sender's first event passes the comparison.
    std::vector<int64_t> last(kSenders, 0);
    for (const Event& e : Drain(ch)) {
      // Undoes the numbering above: ids 101 and 150 both give 2, as 100 / 50 and 149 / 50 round
      // down to it.
      const int64_t sender = (e.AcqSpec->Id - 1) / kEach;
      EXPECT_GT(e.AcqSpec->Id, last[sender]);
      last[sender] = e.AcqSpec->Id;
    }
  }
}

}  // namespace
}  // namespace peldor::acqspecmgr
