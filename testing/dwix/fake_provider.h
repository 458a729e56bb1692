// A dwix provider for tests of the layers in front of providers (the JSON-RPC handler, filters,
// clients): it answers by operation id and records every call.
//
//   "echo"    the input as output
//   "fail"    the error value given to SetError
//   "stream"  a stream of the results given to SetStream, produced one by one on a thread of
//             its own; before each result after the first it waits for the test to Release it,
//             when the test asked for that with SetStepwise
//   "void"    a void output
//
// Safe from any thread; the destructor joins the producers (their calls' contexts must end).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/sync/chan.h"
#include "dwixruntime/core/provider.h"

namespace peldor::testing::dwix {

class FakeProvider final : public dwixruntime::core::APIProvider {
 public:
  struct Call {
    std::string serviceId;
    std::string operationId;
    dwixruntime::data::DataValuePtr input;
    dwixruntime::core::ExecutionContextPtr ctx;
  };

  ~FakeProvider() override;

  dwixruntime::core::MethodResult Invoke(
      std::string_view serviceId, std::string_view operationId,
      const dwixruntime::data::DataValuePtr& input,
      const dwixruntime::core::ExecutionContextPtr& ctx) override;

  void SetError(std::shared_ptr<dwixruntime::data::ErrorValue> error);
  void SetStream(std::vector<dwixruntime::core::MethodResult> results);
  void SetStepwise(bool stepwise);
  // Lets the producer go on to its next result.
  void Release() const { gate_.TrySend(1); }

  std::vector<Call> Calls() const;
  // How many stream results the consumer has taken, over all calls.
  int Delivered() const;
  // Whether every producer has stopped (stream closed, or its call's context ended).
  bool ProducersDone() const;

 private:
  void Produce(std::vector<dwixruntime::core::MethodResult> results,
               base::Chan<dwixruntime::core::MethodResult> stream,
               dwixruntime::core::ExecutionContextPtr ctx);

  mutable std::mutex mu_;
  std::vector<Call> calls_;
  std::shared_ptr<dwixruntime::data::ErrorValue> error_;
  std::vector<dwixruntime::core::MethodResult> stream_;
  bool stepwise_ = false;
  int delivered_ = 0;
  int running_ = 0;
  base::Chan<int> gate_{64};
  std::vector<std::jthread> producers_;
};

}  // namespace peldor::testing::dwix
