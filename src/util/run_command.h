// Runs a program directly (no shell) with a given argument vector and environment, and collects
// its standard output and standard error through pipes. The program leads a process group of
// its own, which is killed with SIGKILL when the caller's context ends or the run's time-out
// passes, so nothing it started outlives the call. Standard input is /dev/null.
//
// Any number of runs may go on at once from different threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"

namespace peldor::util {

struct CommandRun {
  std::vector<std::string> argv;  // argv[0] is the program's path, run as it is (no PATH search)
  std::vector<std::string> env;   // "NAME=value" entries, the child's whole environment
  base::Duration timeout{};       // zero: none beyond the context's end
  std::size_t max_output = 64 * 1024;  // standard output kept beyond this is an error
};

struct CommandOutput {
  std::string Stdout;
  // At most the first 4 KiB.
  std::string Stderr;
  // The exit status; -1 when the program did not exit by itself.
  int ExitStatus = -1;
};

// The program's output, and an error: "fork/exec <path>: <reason>" when it cannot start, the
// context's error when the context ended first, "<path>: killed at the deadline of <n>s",
// "signal: <name>", "exit status <n>", or "<path>: more than <n> bytes of output". The output
// read so far is returned with every error but the first.
base::Result<CommandOutput> RunCommand(const base::Context& ctx, const CommandRun& run);

}  // namespace peldor::util
