#include "main/setup_common_modules.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "plogger/loggers.h"
#include "plogger/write_syncer.h"

namespace peldor {
namespace {

using namespace std::chrono_literals;

class SetupModules : public ::testing::Test {
 protected:
  void SetUp() override { plogger::ResetForTesting({log_, log_}); }
  void TearDown() override { plogger::ResetForTesting(); }
  std::shared_ptr<plogger::MemoryWriteSyncer> log_ = std::make_shared<plogger::MemoryWriteSyncer>();
};

TEST_F(SetupModules, CancelAndWaitSeesAComponentThatEndsWithItsContext) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  base::DoneSignal done;
  ctx.OnDone([done] { done.Close(); });
  cancelAndWait(cancel, done, 60s, "ended in time", "too late");
  EXPECT_NE(log_->Text().find("ended in time"), std::string::npos) << log_->Text();
}

TEST_F(SetupModules, CancelAndWaitSeesAComponentWhoseContextHandleIsGone) {
  base::DoneSignal done;
  base::CancelFunc cancel;
  {
    auto [ctx, c] = base::WithCancel(base::Context::Background());
    ctx.OnDone([done] { done.Close(); });
    cancel = c;
  }
  cancelAndWait(cancel, done, 60s, "ended in time", "too late");
  EXPECT_NE(log_->Text().find("ended in time"), std::string::npos) << log_->Text();
}

TEST_F(SetupModules, CancelAndWaitGivesUpAtItsBound) {
  base::FakeClock clock;
  base::DoneSignal never;
  std::thread advance([&] {
    clock.BlockUntilPending(1);
    clock.Advance(60s);
  });
  cancelAndWait([] {}, never, 60s, "ended in time", "too late", clock);
  advance.join();
  EXPECT_NE(log_->Text().find("too late"), std::string::npos) << log_->Text();
}

TEST_F(SetupModules, WebSocketUrlsAndIds) {
  EXPECT_EQ(OrlakWebSocketBaseURL("https://127.0.0.1:9443"), "wss://127.0.0.1:9443");
  EXPECT_EQ(OrlakWebSocketBaseURL("http://orlak/base"), "ws://orlak/base");
  EXPECT_EQ(SltGUID(""), "");
  EXPECT_EQ(SltGUID("urn:slt:0123456789abcdef0123456789abcdef0123"),
            "0123456789abcdef0123456789abcdef0123");
  EXPECT_EQ(configureObsUrl("https://gw:8443", "slt-1"),
            "wss://gw:8443/agents/observability-agent/slt-1/");
  EXPECT_EQ(configureObsUrl("http://gw/base//", ""), "ws://gw/base/agents/observability-agent/");
}

TEST_F(SetupModules, DispatcherProxyPrefersTheHttpsTwins) {
  unsetenv("HTTPS_PROXY_HOST");
  setenv("HTTP_PROXY_HOST", "proxy", 1);
  setenv("HTTP_PROXY_PORT", "3128", 1);
  setenv("HTTP_PROXY_USER", "u", 1);
  setenv("HTTP_PROXY_PWD", "p@ss", 1);
  EXPECT_EQ(DispatcherProxyURL(), "http://u:p%40ss@proxy:3128");
  setenv("HTTPS_PROXY_HOST", "secure", 1);
  EXPECT_EQ(DispatcherProxyURL(), "http://secure");
  for (const char* v : {"HTTPS_PROXY_HOST", "HTTP_PROXY_HOST", "HTTP_PROXY_PORT", "HTTP_PROXY_USER",
                        "HTTP_PROXY_PWD"}) {
    unsetenv(v);
  }
  EXPECT_EQ(DispatcherProxyURL(), "");
}

TEST(SetupModulesDeath, BadAgentSettingsAreFatal) {
  plogger::ResetForTesting({plogger::StderrSyncer(), plogger::StderrSyncer()});
  EXPECT_EXIT(OrlakWebSocketBaseURL(""), ::testing::ExitedWithCode(1),
              "Environment variable ORLAK_URL does not exist");
  EXPECT_EXIT(OrlakWebSocketBaseURL("ftp://x"), ::testing::ExitedWithCode(1), "Unsupported scheme");
  EXPECT_EXIT(SltGUID("0123456789"), ::testing::ExitedWithCode(1), "Invalid SLT ID");
  EXPECT_EXIT(configureObsUrl("ftp://gw", "x"), ::testing::ExitedWithCode(1), "Unsupported scheme");
}

}  // namespace
}  // namespace peldor
