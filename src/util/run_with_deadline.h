// Runs a program directly (no shell) with a given argument vector and environment, collects
// its standard output and kills it when a deadline passes. Used by the feature-switch probe.
#pragma once

#include <string>

#include "base/errors/error.h"
#include "util/run_command.h"

namespace peldor::util {

// The child's standard output and an error: failing to start it, the deadline (the child is
// killed with SIGKILL), a non-zero exit status or a signal, or output beyond max_output. The
// error of a failed exit carries the first line of what the child wrote to standard error.
// Standard input is /dev/null.
base::Result<std::string> RunWithDeadline(const CommandRun& run);

}  // namespace peldor::util
