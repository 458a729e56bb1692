// For the pool's tests: a fixture that starts pools on a fake clock and reads what they log and
// count.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock/clock.h"
#include "plogger/log_capture.h"
#include "propool/fake_providers_test_util.h"
#include "propool/logger.h"
#include "propool/propool.h"
#include "testing/background.h"
#include "testing/metric_values.h"

namespace peldor::propool {

// Polls `ready` until it holds or a minute passes; false on the deadline.
inline bool eventually(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A gauge or counter of the pool by its registry name ("propool:checked_in").
inline double metric(const std::string& name) { return peldor::testing::MetricValue(name); }

class poolTest : public ::testing::Test {
 protected:
  // A pool over `factories` on the fixture's clock, with the policy text `policy` (and
  // `adjust` for the rest of the configuration).
  std::shared_ptr<ProviderProxyPool> start(
      std::vector<std::shared_ptr<statsprovider::ProxyFactory>> factories,
      PolicyType policy = "free-for-all", const base::Context& ctx = peldor::testing::kCtx,
      const std::function<void(Configuration&)>& adjust = {}) {
    Configuration c;
    c.Factories = std::move(factories);
    c.Policy = std::move(policy);
    c.Clock = &clock;
    if (adjust) adjust(c);
    auto [pool, err] = Start(ctx, c);
    EXPECT_FALSE(err) << err.Text();
    return pool;
  }

  // A proxy of `rid` from `pool`, which must have a factory for it.
  static std::shared_ptr<statsprovider::Interface> proxy(
      ProviderProxyPool& pool, const pcommon::RsrcId& rid,
      usage::ProviderProxyUsage cause = usage::SamplingManager) {
    auto [p, err] = pool.Get(rid, cause);
    EXPECT_FALSE(err) << err.Text();
    return p;
  }

  // The line of the captured log that holds `msg`, or nothing.
  std::string logLine(std::string_view msg) const {
    const std::string text = log.Text();
    const std::size_t at = text.find(msg);
    if (at == std::string::npos) return "";
    const std::size_t begin = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    return text.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - begin - 1);
  }
  // Waits until the log holds `msg`; its line.
  std::string awaitLogLine(std::string_view msg) const {
    EXPECT_TRUE(eventually([&] { return !logLine(msg).empty(); })) << msg << " never logged";
    return logLine(msg);
  }

  plogger::LogCapture log{Loggers()};
  base::FakeClock clock;
  const pcommon::RsrcId host1{"HOST", "host-1", "moid"};
  const pcommon::RsrcId host2{"HOST", "host-2", "moid"};
};

}  // namespace peldor::propool
