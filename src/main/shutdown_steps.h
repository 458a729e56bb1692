// The stack of shutdown steps start-up registers as it starts each component. They run in the
// reverse order of their registration, each one logged at debug level as "Shutdown step" with
// its name, so the order can be read back from the log. Used by the main task only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace peldor {

class ShutdownSteps {
 public:
  ShutdownSteps() = default;
  ShutdownSteps(const ShutdownSteps&) = delete;
  ShutdownSteps& operator=(const ShutdownSteps&) = delete;

  void Defer(std::string name, std::function<void()> step);
  // Runs every registered step, last registered first, and forgets them. A step that throws is
  // reported on standard error and the next one still runs.
  void RunAll();
  // The names of the steps run so far, in the order they ran.
  const std::vector<std::string>& Ran() const { return ran_; }

 private:
  struct Step {
    std::string name;
    std::function<void()> run;
  };
  std::vector<Step> steps_;
  std::vector<std::string> ran_;
};

}  // namespace peldor
