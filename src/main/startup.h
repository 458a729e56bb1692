// The service's start-up: decides the run-time environment, creates the API server objects,
// reads the configuration, configures the loggers, tests the environment, starts every
// component in a fixed order, serves until the servers stop on a signal and then runs the
// shutdown steps in the reverse order of the start.
#pragma once

#include <functional>

#include "util/appliance.h"

namespace peldor {

// Points where a test running start-up in its own process can act; unset in the program.
struct StartupHooks {
  // Called once the servers serve.
  std::function<void()> serving;
  // Called after the servers stopped, before the shutdown steps run.
  std::function<void()> shuttingDown;
};

// Runs the service; returns the process's exit status: 0 after a normal shutdown, 2 when an
// error or panic escaped start-up (after the shutdown steps registered so far). A fatal record,
// a help request or a command-line error end the process inside. `appliance` holds the
// appliance's own paths; a test running start-up in its own process hands in fixtures.
int Main(int argc, char** argv, const StartupHooks& hooks = {},
         const util::ApplianceSettings& appliance = {});

}  // namespace peldor
