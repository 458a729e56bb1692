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
  eventBacklog backlog(base::Context::Background(), 2);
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
}

TEST(EventBacklog, AProvidersLaterChangeTakesThePlaceOfItsWaitingOnes) {
  eventBacklog backlog(base::Context::Background(), 1);
  // The channel is full with x's event, so y's and then a's and b's wait.
  EXPECT_TRUE(backlog.offer(On("x", ProviderGenericCounter)));
  EXPECT_FALSE(backlog.offer(On("y", ProviderNew)));
  struct offered {
    const char* provider;
    ProviderManagerEvent kind;
  };
  const offered offers[] = {
      {"a", ProviderTemporarilyUnavailable},
      {"a", ProviderAvailable},       // takes the place of the unavailability
      {"a", ProviderRemoved},         // and the removal takes the place of all
      {"a", ProviderNew},             // the return waits behind the removal
      {"a", ProviderGenericCounter},  // and the catalogue's change takes the return's place
      {"b", ProviderNew},
      {"b", ProviderRemoved},
      {"b", ProviderNew},
      {"b", ProviderRemoved},  // b's last removal stands for all of b's
  };
  for (const offered& o : offers) EXPECT_FALSE(backlog.offer(On(o.provider, o.kind)));

  const auto got = Receive(backlog.channel(), 5);
  const std::vector<std::pair<std::string, ProviderManagerEvent>> want = {
      {"x", ProviderGenericCounter},
      {"y", ProviderNew},
      {"a", ProviderRemoved},
      {"a", ProviderGenericCounter},
      {"b", ProviderRemoved}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(backlog.channel().TryRecv().has_value());
}

TEST(EventBacklog, CloseEndsTheHandOverToAListenerThatNeverReads) {
  eventBacklog backlog(base::Context::Background(), 0);
  EXPECT_FALSE(backlog.offer(On("a", ProviderNew)));
  EXPECT_FALSE(backlog.offer(On("b", ProviderNew)));
  backlog.close();
  EXPECT_TRUE(backlog.channel().IsClosed());
  EXPECT_FALSE(backlog.offer(On("c", ProviderNew)));
}

}  // namespace
}  // namespace peldor::ppm
