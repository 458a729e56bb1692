#include "sampling_manager/progress.h"

#include <atomic>

namespace peldor::sampling_manager {
namespace {

// Sequentially consistent: a reader that sees a value sees what its writer counted before it.
std::atomic<int64_t> executionsInProgress{0};
std::atomic<int64_t> lastSecondHandled{0};

}  // namespace

Progress ReadProgress() { return {executionsInProgress.load(), lastSecondHandled.load()}; }

namespace progress {

void ExecutionsStarted(int64_t n) { executionsInProgress.fetch_add(n); }
void ExecutionEnded() { executionsInProgress.fetch_sub(1); }
void SecondHandled(int64_t second) { lastSecondHandled.store(second); }

}  // namespace progress
}  // namespace peldor::sampling_manager
