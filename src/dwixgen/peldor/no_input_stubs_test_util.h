// Stub providers of the services whose one operation takes no input: each counts its calls and
// answers the record and error a test sets.
//
//   auto stub = std::make_shared<StubHealth>();
//   stub->output.Ok = true;
//   auto skeleton = NewHealthApiInterface(stub);
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/error.h"
#include "dwixgen/peldor/catalogues.h"
#include "dwixgen/peldor/resource_schemas.h"
#include "dwixgen/peldor/retention_plans.h"
#include "dwixgen/peldor/skeleton_test_util.h"
#include "dwixgen/peldor/status.h"
#include "dwixruntime/core/execution_context.h"

namespace peldor::dwixgen::peldor {

// The part the stubs share. The provider interfaces differ in method name and result type, so each
// stub overrides its one method and forwards to Answer().
template <class Output>
struct StubAnswer {
  base::Result<Output> Answer() {
    // Counted before answering, so a call that answers an error counts as well. Output and error
    // are returned as copies, and a repeated call gives the same answer.
    calls++;
    return {output, answer};
  }

  // Set before the calls.
  Output output{};
  // Left as constructed, it means success. Once set, Invoke in provider_call.h passes on the error
  // alone and drops the output.
  base::Error answer;

  // Atomic because a provider may be called from several threads at once; the two fields above
  // have no such protection.
  std::atomic<int> calls = 0;
};

// The execution context is the method's only parameter, which gives the bound call an arity of 0.
struct StubHealth final : HealthProvider, StubAnswer<HealthInfo> {
  base::Result<HealthInfo> Get(const dwixruntime::core::ExecutionContextPtr&) override {
    return Answer();
  }
};

struct StubManagement final : ManagementProvider, StubAnswer<ManagementInfo> {
  base::Result<ManagementInfo> Get(const dwixruntime::core::ExecutionContextPtr&) override {
    return Answer();
  }
};

// Unless a test fills it, the output is an empty vector, so the call succeeds with no items.
struct StubMetrics final : MetricsProvider, StubAnswer<std::vector<MetricsSummary>> {
  base::Result<std::vector<MetricsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr&) override {
    return Answer();
  }
};

struct StubProviders final : ProvidersProvider, StubAnswer<std::vector<ProvidersSummary>> {
  base::Result<std::vector<ProvidersSummary>> List(
      const dwixruntime::core::ExecutionContextPtr&) override {
    return Answer();
  }
};

struct StubPushDataFormats final : PushDataFormatsProvider,
                                   StubAnswer<std::vector<PushDataFormatsSummary>> {
  base::Result<std::vector<PushDataFormatsSummary>> List(
      const dwixruntime::core::ExecutionContextPtr&) override {
    return Answer();
  }
};

struct StubResourceTypes final : ResourceTypesProvider,
                                 StubAnswer<std::vector<ResourceTypesSummary>> {
  base::Result<std::vector<ResourceTypesSummary>> List(
      const dwixruntime::core::ExecutionContextPtr&) override {
    return Answer();
  }
};

// The method name follows from the operation "get_default".
struct StubRetentionPlans final : RetentionPlansProvider, StubAnswer<RetentionPlansInfo> {
  base::Result<RetentionPlansInfo> GetDefault(
      const dwixruntime::core::ExecutionContextPtr&) override {
    return Answer();
  }
};

}  // namespace peldor::dwixgen::peldor
