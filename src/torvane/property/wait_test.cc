// The wait loop against the stand-in management server: the first answer, expiring waits,
// changes, the caller's cancellation and deadline, missing properties, and the private
// collector that every way out destroys.
#include "torvane/property/wait.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::property {
namespace {

using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtValue;

const MgmtRef kHost{"HostSystem", "host-1"};
const types::ManagedObjectReference kHostRef{"HostSystem", "host-1"};

// A logged-in client and one host with two properties. No test watches `summary.config.port`; with
// it, the initial state can show that unwatched paths stay out of the updates.
class WaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Inventory().Set(kHost, "name", MgmtValue::Text("esx-1"));
    server_.Inventory().Set(kHost, "summary.config.port", MgmtValue::Int(443));
    client_ = LoggedInClient(server_);
  }

  // With `std::nullopt` the options stay unset, so the context is what ends the wait in the
  // cancellation and deadline tests. The 0 beside `max_wait` does not show in the request: for 1
  // second the body holds just `maxWaitSeconds`, as FirstWaitExpiring checks.
  static WaitFilter HostName(std::optional<std::int32_t> max_wait) {
    WaitFilter filter;
    filter.Add(kHostRef, "HostSystem", {"name"});
    if (max_wait) filter.Options = types::WaitOptions{max_wait, 0};
    return filter;
  }

  // The private collector was made and destroyed, and no other.
  void ExpectPrivateCollectorDestroyed() {
    auto destroyed = server_.Requests("DestroyPropertyCollector");
    // Guards the index below; a failed ASSERT leaves only this helper, not the test that called
    // it.
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_THAT(destroyed[0].body,
                HasSubstr(R"(<_this type="PropertyCollector">session[collector]1</_this>)"));
    EXPECT_EQ(server_.Requests("CreatePropertyCollector").size(), 1u);
  }

  std::size_t Waits() const { return server_.Requests("WaitForUpdatesEx").size(); }

  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(WaitTest, FirstWaitExpiring) {
  server_.ExpireWaits(true);
  WaitFilter filter = HostName(1);
  int calls = 0;
  // The callback counts with the comma operator and answers false, which asks for more. An expiry
  // without updates has to come back as success with `calls` still 0.
  base::Error err = WaitForUpdates(base::Context::Background(), DefaultCollector(client_), filter,
                                   [&](const auto&) { return ++calls, false; });
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(calls, 0);
  ExpectPrivateCollectorDestroyed();
  auto filters = server_.Requests("CreateFilter");
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_THAT(filters[0].body,
              HasSubstr("<spec><propSet><type>HostSystem</type><pathSet>name</pathSet></propSet>"
                        R"(<objectSet><obj type="HostSystem">host-1</obj></objectSet></spec>)"
                        "<partialUpdates>false</partialUpdates>"));
  auto waits = server_.Requests("WaitForUpdatesEx");
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_THAT(waits[0].body, HasSubstr("<options><maxWaitSeconds>1</maxWaitSeconds></options>"));
  // No version yet, as no state has been received; the second request in the next test carries
  // one.
  EXPECT_THAT(waits[0].body, ::testing::Not(HasSubstr("<version>")));
}

TEST_F(WaitTest, InitialStateOnceThenExpiry) {
  server_.SetTruncated(true);
  WaitFilter filter = HostName(1);
  std::vector<std::vector<types::ObjectUpdate>> seen;
  base::Error err = WaitForUpdates(base::Context::Background(), DefaultCollector(client_), filter,
                                   [&](const auto& updates) {
                                     seen.push_back(updates);
                                     return false;
                                   });
  EXPECT_FALSE(err) << err.Text();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].size(), 1u);
  EXPECT_EQ(seen[0][0].Kind.value, "enter");
  EXPECT_EQ(seen[0][0].Obj, kHostRef);
  ASSERT_EQ(seen[0][0].ChangeSet.size(), 1u) << "only the watched path";
  EXPECT_EQ(seen[0][0].ChangeSet[0].Name, "name");
  EXPECT_TRUE(filter.Truncated);
  auto waits = server_.Requests("WaitForUpdatesEx");
  // The first wait brings the `enter` update and the callback answers false, so a second wait goes
  // out with the version; that one runs out with nothing new and ends the call without another
  // callback.
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_THAT(waits[1].body, HasSubstr("<version>"));
  ExpectPrivateCollectorDestroyed();
}

TEST_F(WaitTest, ChangesReachTheCallbackUntilItAnswersTrue) {
  std::vector<std::string> names;
  std::thread changer([&] {
    // A second wait request means that the initial state has been delivered. Renaming earlier
    // could let the first answer already carry `esx-renamed`, and a second name would not come.
    Eventually([&] { return Waits() >= 2; });
    server_.Inventory().Set(kHost, "name", MgmtValue::Text("esx-renamed"));
  });
  base::Error err = Wait(base::Context::Background(), DefaultCollector(client_), kHostRef, {"name"},
                         [&](const std::vector<types::PropertyChange>& changes) {
                           for (const auto& c : changes) {
                             // The cast is unchecked and holds because `name` is stored as text.
                             names.push_back(*static_cast<const std::string*>(c.Val.value()));
                           }
                           // After `esx-1` the size is 1 and the wait goes on; after `esx-renamed`
                           // it is 2, the answer is true and no third wait is sent.
                           return names.size() == 2;
                         });
  changer.join();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(names, (std::vector<std::string>{"esx-1", "esx-renamed"}));
  EXPECT_EQ(Waits(), 2u);
  ExpectPrivateCollectorDestroyed();
}

TEST_F(WaitTest, CancellationCancelsTheServersWait) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // The init-capture gives the thread its own copy of `cancel`, a structured binding. Waiting for
  // the second request places the cancellation after the initial state has been handled.
  std::thread canceller([&, cancel = cancel] {
    Eventually([&] { return Waits() >= 2; });
    cancel();
  });
  WaitFilter filter = HostName(std::nullopt);
  base::Error err =
      WaitForUpdates(ctx, DefaultCollector(client_), filter, [](const auto&) { return false; });
  canceller.join();
  // The caller's own cancellation counts as a normal end, unlike the deadline in the next test.
  EXPECT_FALSE(err) << err.Text();
  auto cancels = server_.Requests("CancelWaitForUpdates");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_THAT(cancels[0].body, HasSubstr("session[collector]1"));
  ExpectPrivateCollectorDestroyed();
}

TEST_F(WaitTest, DeadlineIsAnErrorWithoutServerCancel) {
  auto [ctx, cancel] =
      base::WithTimeout(base::Context::Background(), std::chrono::milliseconds(300));
  WaitFilter filter = HostName(std::nullopt);
  base::Error err =
      WaitForUpdates(ctx, DefaultCollector(client_), filter, [](const auto&) { return false; });
  cancel();
  EXPECT_TRUE(err);
  EXPECT_TRUE(server_.Requests("CancelWaitForUpdates").empty());
  // Expected although `ctx` has expired by then, so the destroying request cannot depend on the
  // caller's deadline.
  ExpectPrivateCollectorDestroyed();
}

TEST_F(WaitTest, MissingPropertyEndsTheWaitWithItsFault) {
  MgmtRef task{"Task", "task-9"};
  server_.Inventory().SetMissing(task, "info", "ManagedObjectNotFound");
  WaitFilter filter;
  // Turns a property the server reports as missing into the call's error; the callback is not run
  // for it, hence 0 calls.
  filter.PropagateMissing = true;
  filter.Add({"Task", "task-9"}, "Task", {"info"});
  int calls = 0;
  base::Error err = WaitForUpdates(base::Context::Background(), DefaultCollector(client_), filter,
                                   [&](const auto&) { return ++calls, false; });
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "ManagedObjectNotFound");
  EXPECT_EQ(calls, 0);
  ExpectPrivateCollectorDestroyed();
}

TEST_F(WaitTest, FailuresEndTheCallUnchanged) {
  // The fault strikes when the private collector exists but no wait has been sent, so this way out
  // has to destroy the collector too.
  server_.Inject("CreateFilter", testing::MgmtServer::NotAuthenticatedFault());
  WaitFilter filter = HostName(1);
  base::Error err = WaitForUpdates(base::Context::Background(), DefaultCollector(client_), filter,
                                   [](const auto&) { return false; });
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), HasSubstr("The session is not authenticated."));
  EXPECT_TRUE(server_.Requests("WaitForUpdatesEx").empty());
  ExpectPrivateCollectorDestroyed();
}

}  // namespace
}  // namespace peldor::torvane::property
