// What the sampling managers of this process have done so far, for a reader that holds none of
// them: a benchmark that runs the service in its own process and counts the executions due in a
// window against the results posted needs to know which seconds its counts cover and when no
// execution is under way. Nothing publishes these readings.
//
// Threads: safe from any thread. A reader that sees executionsInProgress at zero also sees every
// count the ended executions made before they ended.
#pragma once

#include <cstdint>

namespace peldor::sampling_manager {

struct Progress {
  // Executions and retry attempts handed out and not ended yet. It rises before the due ones are
  // counted and falls only once an execution's outcome is counted (posted, spilled, failed or not
  // found), so at zero every counted execution has ended.
  int64_t executionsInProgress = 0;
  // The last second (Unix time) whose due queries have been handed out, set once they are
  // counted; 0 before the first.
  int64_t lastSecondHandled = 0;
};

Progress ReadProgress();

// The managers' side.
namespace progress {
void ExecutionsStarted(int64_t n);
void ExecutionEnded();
void SecondHandled(int64_t second);
}  // namespace progress

}  // namespace peldor::sampling_manager
