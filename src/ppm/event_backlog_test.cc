#include "ppm/event_backlog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "testing/eventually.h"

namespace peldor::ppm {
namespace {

using namespace std::chrono_literals;

Event On(const std::string& moid, ProviderManagerEvent kind) {
  return Event(kind, pcommon::RsrcId{"HOST", moid, "moid"});
}

base::Context Within(base::Duration d) {
  return base::WithTimeout(base::Context::Background(), d).first;
}

// Receives `n` events, each within a minute; fewer when the channel ends or the wait runs out.
std::vector<std::pair<std::string, ProviderManagerEvent>> Receive(const base::Chan<Event>& ch,
                                                                  std::size_t n) {
  std::vector<std::pair<std::string, ProviderManagerEvent>> got;
  while (got.size() < n) {
    base::RecvResult<Event> r = ch.Recv(Within(60s));
    if (!r.ok()) break;
    got.emplace_back(r.item->RsrcID().IdValue, r.item->Type());
  }
  return got;
}

TEST(EventBacklog, HandsOverEveryWaitingProviderInOrderOnceTheListenerReads) {
  std::atomic<int> late = 0;
  eventBacklog backlog(base::Context::Background(), 2, [&] { ++late; });
  int taken = 0;
  for (int i = 0; i < 50; ++i) {
    taken += backlog.offer(On("h" + std::to_string(i), ProviderGenericCounter)) ? 1 : 0;
  }
  EXPECT_EQ(taken, 2);
  const auto got = Receive(backlog.channel(), 50);
  ASSERT_EQ(got.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(got[i], std::pair("h" + std::to_string(i), ProviderGenericCounter));
  }
  EXPECT_TRUE(testing::Eventually([&] { return late.load() == 48; }));
}

TEST(EventBacklog, ALaterChangeTakesThePlaceOfTheWaitingOneButNeverOfARemoval) {
  std::atomic<int> late = 0;
  eventBacklog backlog(base::Context::Background(), 1, [&] { ++late; });
  // The channel is full with x's event and y's is on its way, so a's wait behind them.
  EXPECT_TRUE(backlog.offer(On("x", ProviderGenericCounter)));
  EXPECT_FALSE(backlog.offer(On("y", ProviderNew)));
  const std::pair<ProviderManagerEvent, bool> offers[] = {
      {ProviderTemporarilyUnavailable, false},
      {ProviderAvailable, false},        // takes the place of the unavailability
      {ProviderRemoved, false},          // and the removal takes the place of that
      {ProviderNew, false},              // the provider's return waits after its removal
      {ProviderGenericCounter, false}};  // and its catalogue's change takes its place
  for (const auto& [kind, taken] : offers) EXPECT_EQ(backlog.offer(On("a", kind)), taken);

  const auto got = Receive(backlog.channel(), 4);
  const std::vector<std::pair<std::string, ProviderManagerEvent>> want = {
      {"x", ProviderGenericCounter},
      {"y", ProviderNew},
      {"a", ProviderRemoved},
      {"a", ProviderGenericCounter}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(testing::Eventually([&] { return late.load() == 3; }));
  EXPECT_FALSE(backlog.channel().TryRecv().has_value());
}

TEST(EventBacklog, CloseEndsTheHandOverToAListenerThatNeverReads) {
  eventBacklog backlog(base::Context::Background(), 0, [] {});
  EXPECT_FALSE(backlog.offer(On("a", ProviderNew)));
  EXPECT_FALSE(backlog.offer(On("b", ProviderNew)));
  backlog.close();
  EXPECT_TRUE(backlog.channel().IsClosed());
  EXPECT_FALSE(backlog.offer(On("c", ProviderNew)));
}

}  // namespace
}  // namespace peldor::ppm
