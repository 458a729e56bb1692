/*
 * Turns the outcome of RunCommand into either the captured standard output or one error text that
 * names the program.
 */
#include "util/run_with_deadline.h"

#include <fmt/core.h>

namespace peldor::util {

base::Result<std::string> RunWithDeadline(const CommandRun& run) {
  auto [output, err] = RunCommand(base::Context::Background(), run);
  if (!err) return {std::move(output.Stdout), {}};
  const std::string& path = run.argv.empty() ? std::string() : run.argv[0];
  // Only the first line of standard error is kept, giving for example "prog: exit status 2: bad
  // flag".
  if (output.ExitStatus > 0) {
    std::string detail = output.Stderr.substr(0, output.Stderr.find('\n'));
    return {"", base::Error::New(fmt::format("{}: exit status {}{}{}", path, output.ExitStatus,
                                             detail.empty() ? "" : ": ", detail))};
  }
  if (err.Text().starts_with("signal: ")) return {"", base::Error::New(path + ": " + err.Text())};
  return {"", err};
}

}  // namespace peldor::util
