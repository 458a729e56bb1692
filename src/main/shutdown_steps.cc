#include "main/shutdown_steps.h"

#include <cstdio>
#include <exception>

#include "plogger/field.h"
#include "plogger/loggers.h"

namespace peldor {

void ShutdownSteps::Defer(std::string name, std::function<void()> step) {
  steps_.push_back({std::move(name), std::move(step)});
}

void ShutdownSteps::RunAll() {
  while (!steps_.empty()) {
    Step step = std::move(steps_.back());
    steps_.pop_back();
    plogger::GetLogger().Debug("Shutdown step", plogger::String("step", step.name));
    ran_.push_back(step.name);
    try {
      step.run();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "shutdown step %s failed: %s\n", step.name.c_str(), e.what());
    }
  }
}

}  // namespace peldor
