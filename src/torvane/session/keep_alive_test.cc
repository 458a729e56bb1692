// The keep-alive on a fake clock in front of a SOAP client of the stand-in management server:
// when probes come, what starts and stops them, failed probes, and stops and logins that meet a
// probe under way.
#include "torvane/session/keep_alive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "testing/background.h"
#include "testing/mgmt_server.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"

namespace peldor::torvane::session {
namespace {

using std::chrono::seconds;

using peldor::testing::kCtx;
constexpr base::Duration kIdle = seconds(60);

template <class F>
void Eventually(F done) {
  for (int i = 0; i < 6000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(done());
}

class KeepAliveTest : public ::testing::Test {
 protected:
  KeepAliveTest() : soap_(dal25::soap::NewClient(boost::urls::url(server_.Url()), false)) {
    EXPECT_FALSE(soap_->SetRootCAs(server_.CaFile()));
    soap_->Namespace = "urn:dal25";
    soap_->Version = "7.0";
  }

  base::Error Login(dal25::soap::RoundTripper& rt) {
    dal25::types::Login req;
    req.This = {"SessionManager", "SessionManager"};
    req.UserName = "user";
    req.Password = "pass";
    return dal25::methods::Login(kCtx, rt, req).err;
  }
  base::Error Logout(dal25::soap::RoundTripper& rt) {
    return dal25::methods::Logout(kCtx, rt, {{"SessionManager", "SessionManager"}}).err;
  }
  std::size_t Probes() const { return server_.Requests("CurrentTime").size(); }
  // Logs in until the keep-alive runs. A failed probe stops it only after the probe has returned,
  // when its task takes the lock; a login just before that finds it running and changes nothing,
  // and the test cannot see that moment, only its outcome.
  void LoginUntilRunning(dal25::soap::RoundTripper& rt) {
    Eventually([&] { return !Login(rt) && clock_.PendingAlarms() == 1; });
  }

  // Moves the clock by `d` once the timer is armed.
  void Advance(base::Duration d) {
    clock_.BlockUntilPending(1);
    clock_.Advance(d);
  }

  base::FakeClock clock_;
  testing::MgmtServer server_;
  std::shared_ptr<dal25::soap::Client> soap_;
};

TEST_F(KeepAliveTest, LoginStartsProbingEveryPeriod) {
  auto k = keepalive::NewHandlerSOAP(soap_, kIdle, nullptr, {&clock_});
  EXPECT_EQ(clock_.PendingAlarms(), 0u) << "stopped at first";
  ASSERT_FALSE(Login(*k));
  Advance(seconds(30));
  ASSERT_FALSE(Login(*k)) << "a second login does not shift the timer";
  Advance(seconds(29));
  EXPECT_EQ(Probes(), 0u);
  Advance(seconds(1));
  Eventually([&] { return Probes() == 1; });
  auto probe = server_.Requests("CurrentTime").back();
  EXPECT_NE(probe.body.find(R"(<_this type="ServiceInstance">ServiceInstance</_this>)"),
            std::string::npos);
  Advance(kIdle);
  Eventually([&] { return Probes() == 2; });
  EXPECT_EQ(server_.Requests("Login").size(), 2u);
}

TEST_F(KeepAliveTest, LogoutStopsBeforeItIsSentEvenWhenItFails) {
  auto k = keepalive::NewHandlerSOAP(soap_, kIdle, nullptr, {&clock_});
  ASSERT_FALSE(Login(*k));
  clock_.BlockUntilPending(1);
  server_.Inject("Logout", testing::MgmtServer::NotAuthenticatedFault());
  EXPECT_TRUE(Logout(*k));
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
  clock_.Advance(seconds(600));
  server_.ClearInjections();

  ASSERT_FALSE(Login(*k));
  Advance(kIdle);
  Eventually([&] { return Probes() == 1; });
  ASSERT_FALSE(Logout(*k));
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
  EXPECT_EQ(Probes(), 1u);
}

TEST_F(KeepAliveTest, FailedLoginLeavesItStopped) {
  auto k = keepalive::NewHandlerSOAP(soap_, kIdle, nullptr, {&clock_});
  server_.SetAccount("user", "other");
  EXPECT_TRUE(Login(*k));
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
}

TEST_F(KeepAliveTest, FailedProbeStopsUntilTheNextLogin) {
  std::atomic<int> calls = 0;
  std::atomic<bool> fail = true;
  dal25::soap::RoundTripper* seen = nullptr;
  auto k = KeepAliveHandler(soap_, kIdle,
                            [&](dal25::soap::RoundTripper& rt) {
                              seen = &rt;
                              // Decided before the count shows, so the test's later change of
                              // `fail` cannot reach this probe.
                              bool failing = fail;
                              ++calls;
                              return failing ? base::Error::New("probe failed") : base::Error();
                            },
                            {&clock_});
  ASSERT_FALSE(Login(*k));
  Advance(kIdle);
  Eventually([&] { return calls == 1 && clock_.PendingAlarms() == 0; });
  EXPECT_EQ(seen, soap_.get()) << "the probe gets the wrapped transport";
  clock_.Advance(seconds(600));
  EXPECT_EQ(calls, 1);

  fail = false;
  LoginUntilRunning(*k);
  Advance(kIdle);
  Eventually([&] { return calls == 2; });
  Advance(kIdle);
  Eventually([&] { return calls == 3; });
}

TEST_F(KeepAliveTest, PeriodZeroIsTenMinutes) {
  std::atomic<int> calls = 0;
  auto k = KeepAliveHandler(soap_, base::Duration::zero(),
                            [&](dal25::soap::RoundTripper&) { return ++calls, base::Error(); },
                            {&clock_});
  ASSERT_FALSE(Login(*k));
  Advance(seconds(599));
  EXPECT_EQ(calls, 0);
  Advance(seconds(1));
  Eventually([&] { return calls == 1; });
}

TEST_F(KeepAliveTest, StopWaitsForTheProbeUnderWay) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished = false;
  auto k = KeepAliveHandler(soap_, kIdle,
                            [&](dal25::soap::RoundTripper&) {
                              entered.set_value();
                              released.wait();
                              finished = true;
                              return base::Error();
                            },
                            {&clock_});
  ASSERT_FALSE(Login(*k));
  Advance(kIdle);
  entered.get_future().wait();
  std::thread stopper([&] {
    k->Stop();
    EXPECT_TRUE(finished) << "Stop returned before the probe ended";
  });
  // Gives the stop a chance to wait; the order is asserted by the stopper.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  stopper.join();
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
}

TEST_F(KeepAliveTest, LoginDuringAFailingProbeLeavesAConsistentState) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls = 0;
  auto k = KeepAliveHandler(soap_, kIdle,
                            [&](dal25::soap::RoundTripper&) {
                              if (++calls == 1) {
                                entered.set_value();
                                released.wait();
                                return base::Error::New("probe failed");
                              }
                              return base::Error();
                            },
                            {&clock_});
  ASSERT_FALSE(Login(*k));
  Advance(kIdle);
  entered.get_future().wait();
  std::thread login([&] { EXPECT_FALSE(Login(*k)); });
  release.set_value();
  login.join();
  // Either the login found it running and the failed probe stopped it, or the probe had
  // stopped it and the login started it anew: once the probe has wound down, a login leaves it
  // running either way.
  LoginUntilRunning(*k);
  Advance(kIdle);
  Eventually([&] { return calls == 2; });
}

TEST_F(KeepAliveTest, StopDuringAProbeThatLogsInThroughTheWrapper) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::shared_ptr<keepalive::HandlerSOAP> k;
  k = KeepAliveHandler(soap_, kIdle,
                       [&](dal25::soap::RoundTripper&) {
                         entered.set_value();
                         released.wait();
                         return Login(*k);
                       },
                       {&clock_});
  ASSERT_FALSE(Login(*k));
  Advance(kIdle);
  entered.get_future().wait();
  std::thread stopper([&] { k->Stop(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  release.set_value();
  stopper.join();
  EXPECT_EQ(clock_.PendingAlarms(), 0u);
  clock_.Advance(seconds(600));
  EXPECT_EQ(server_.Requests("Login").size(), 2u);
}

}  // namespace
}  // namespace peldor::torvane::session
