// For the package's tests: the inventory's counters as plain in-memory counters a test reads,
// apart from the process-wide registry and from every other test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "base/metrics/registry.h"
#include "introspect/telemetry.h"
#include "slthelper/inventory_telemetry.h"

namespace peldor::slthelper {

// Holds its count in the object itself, under a name that is only reported back and registers
// nothing, so each instance starts at zero.
class TestCounter final : public introspect::Counter {
 public:
  explicit TestCounter(std::string name) : name_(std::move(name)) {}
  const std::string& GetName() const override { return name_; }
  // The cast drops any fraction before adding: Inc(1) adds 1, Inc(2.9) adds 2 and Inc(0.5) adds
  // nothing. The addition is atomic, so increments from several threads are not lost.
  void Inc(double v) override { value_ += static_cast<int>(v); }
  int value() const { return value_; }

 private:
  const std::string name_;
  std::atomic<int> value_ = 0;
};

// A test gives `telemetry` to the code it exercises and reads the other members, which point to
// the same counter objects. A copy of this struct shares those counters, so separate counts need a
// separately built instance.
struct TestCounters {
  std::shared_ptr<TestCounter> retry = std::make_shared<TestCounter>("slt-login-retry-count");
  std::shared_ptr<TestCounter> loginError = std::make_shared<TestCounter>("slt-login-error-count");
  std::shared_ptr<TestCounter> ticketError =
      std::make_shared<TestCounter>("host-auth-ticket-error-count");
  std::shared_ptr<TestCounter> tokenError =
      std::make_shared<TestCounter>("host-auth-token-error-count");
  std::shared_ptr<TestCounter> samlToken =
      std::make_shared<TestCounter>("get-Slt-SAML-token-error-count");
  std::shared_ptr<TestCounter> invalidCookie =
      std::make_shared<TestCounter>("invalid-slt-session-cookie-count");
  std::shared_ptr<TestCounter> getHosts = std::make_shared<TestCounter>("get-hosts-error-count");
  std::shared_ptr<TestCounter> unsupported =
      std::make_shared<TestCounter>("unsupported-hosts-count");
  std::shared_ptr<TestCounter> vmsInfo = std::make_shared<TestCounter>("get-VMs-info-error-count");
  std::shared_ptr<TestCounter> vmsOfHosts =
      std::make_shared<TestCounter>("get-VMs-of-hosts-error-count");
  std::shared_ptr<TestCounter> dvssInfo =
      std::make_shared<TestCounter>("get-DVSs-info-error-count");
  // Must stay after the counters: initialisers run in declaration order, and this lambda reads the
  // pointers above it.
  std::shared_ptr<inventoryTelemetry> telemetry = [this] {
    // Works on a copy, so swapping pointers leaves the object newInventoryTelemetry returned as it
    // was; a field not assigned below keeps the value copied from there.
    auto t = std::make_shared<inventoryTelemetry>(*newInventoryTelemetry());
    t->sltLoginRetryCount = retry;
    t->sltLoginErrorCount = loginError;
    t->hostAuthTicketErrorCount = ticketError;
    t->hostAuthTokenErrorCount = tokenError;
    t->getSltSAMLTokenErrorCount = samlToken;
    t->invalidSltSessionCookieCount = invalidCookie;
    t->getHostsErrorCount = getHosts;
    t->unsupportedHostsCount = unsupported;
    t->getVmsInfoErrorCount = vmsInfo;
    t->getVmsofHostsErrorCount = vmsOfHosts;
    t->getDvssInfoErrorCount = dvssInfo;
    return t;
  }();
};

// Every counter's value and every summary's sample count in the process-wide registry, by
// registry name; tests compare two readings, since metrics of one name are shared.
inline std::map<std::string, double> RegistryValues() {
  std::map<std::string, double> out;
  auto [families, err] = base::metrics::DefaultRegistry().Gather();
  EXPECT_FALSE(err) << err.Text();
  for (const base::metrics::MetricFamily& f : families) {
    for (const base::metrics::Metric& m : f.metrics) {
      if (m.counter) out[f.name] = *m.counter;
      // The number of samples, not their sum: one Update(3) moves this by 1, not 3.
      if (m.summary) out[f.name] = static_cast<double>(m.summary->sample_count);
    }
  }
  return out;
}

// How much the registry metric `name` moved between two readings.
inline double Moved(const std::map<std::string, double>& before,
                    const std::map<std::string, double>& after, const std::string& name) {
  // A name missing from a reading counts as 0: absent before and 2 after gives 2, while absent
  // from both gives 0, the same as a metric that did not move.
  double was = before.contains(name) ? before.at(name) : 0;
  double is = after.contains(name) ? after.at(name) : 0;
  return is - was;
}

}  // namespace peldor::slthelper
