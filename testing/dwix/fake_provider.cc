/*
 * Answers calls by operation id alone; the service id is merely recorded. For a stream, Invoke
 * returns at once with a channel that a new thread fills through Produce, so the test can watch or
 * pace delivery while the consumer reads. One mutex guards the settings, the records and the
 * counters, and it is not held while a producer waits.
 */
#include "testing/dwix/fake_provider.h"

#include "dwixruntime/data/scalar_values.h"

namespace peldor::testing::dwix {

using dwixruntime::core::MethodResult;

FakeProvider::~FakeProvider() {
  std::vector<std::jthread> producers;
  {
    std::lock_guard lock(mu_);
    // Producers take mu_ to finish, so joining them with it held would deadlock; they are moved
    // out first and joined after the lock is gone.
    producers.swap(producers_);
  }
  producers.clear();  // joins
}

MethodResult FakeProvider::Invoke(std::string_view serviceId, std::string_view operationId,
                                  const dwixruntime::data::DataValuePtr& input,
                                  const dwixruntime::core::ExecutionContextPtr& ctx) {
  std::lock_guard lock(mu_);
  calls_.push_back(Call{std::string(serviceId), std::string(operationId), input, ctx});
  if (operationId == "fail") return MethodResult(nullptr, error_);
  if (operationId == "void") {
    return MethodResult(std::make_shared<dwixruntime::data::VoidValue>(), nullptr);
  }
  if (operationId == "stream") {
    base::Chan<MethodResult> stream;
    MethodResult result;
    result.SetResponseStream(stream);
    // Counted before the thread starts, so ProducersDone cannot be true between this call and the
    // producer's first step.
    ++running_;
    producers_.emplace_back(
        [this, results = stream_, stream, ctx] { Produce(results, stream, ctx); });
    return result;
  }
  // Reached by "echo" and by any name not handled above.
  return MethodResult(input, nullptr);
}

void FakeProvider::Produce(std::vector<MethodResult> results, base::Chan<MethodResult> stream,
                           dwixruntime::core::ExecutionContextPtr ctx) {
  bool stepwise;
  {
    std::lock_guard lock(mu_);
    // Read once per stream, so a later SetStepwise leaves a running one alone.
    stepwise = stepwise_;
  }
  for (size_t i = 0; i < results.size(); ++i) {
    // Three results need two releases, as the first goes out unasked. gate_ is shared, so with
    // several streams a release may go to any waiting producer.
    if (stepwise && i > 0 && !gate_.Recv(ctx->Context()).ok()) break;
    if (!stream.Send(ctx->Context(), results[i])) break;
    std::lock_guard lock(mu_);
    ++delivered_;
  }
  // Closing comes before the count drops, so ProducersDone implies closed streams.
  stream.Close();
  std::lock_guard lock(mu_);
  --running_;
}

void FakeProvider::SetError(std::shared_ptr<dwixruntime::data::ErrorValue> error) {
  std::lock_guard lock(mu_);
  error_ = std::move(error);
}

void FakeProvider::SetStream(std::vector<MethodResult> results) {
  std::lock_guard lock(mu_);
  stream_ = std::move(results);
}

void FakeProvider::SetStepwise(bool stepwise) {
  std::lock_guard lock(mu_);
  stepwise_ = stepwise;
}

std::vector<FakeProvider::Call> FakeProvider::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

int FakeProvider::Delivered() const {
  std::lock_guard lock(mu_);
  return delivered_;
}

bool FakeProvider::ProducersDone() const {
  std::lock_guard lock(mu_);
  return running_ == 0;
}

}  // namespace peldor::testing::dwix
