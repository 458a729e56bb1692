// For the tests that run the peldor program with --start-rest-server: the arguments that bring it
// as far as serving, over the management stand-in and the stores' test databases, and the port
// its REST server reports on the standard error stream.
#pragma once

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "main/peldor_process_test_util.h"
#include "main/service_args_test_util.h"
#include "testing/dated_lines.h"

namespace peldor::startuptest {

// The arguments for the management stand-in on `mgmtPort` with the account `user`/`password`,
// then --start-rest-server and `more`.
inline std::vector<std::string> RestServerArgs(int mgmtPort, const std::string& user,
                                               const std::string& password,
                                               const std::vector<std::string>& more) {
  std::vector<std::string> args = ServiceArgs(mgmtPort, user, password);
  args.insert(args.end(), {"--jsonrpc-host", "127.0.0.1", "--start-rest-server"});
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Waits (bounded) until the program's standard error holds `text`.
inline bool WaitForStderr(const Peldor& p, const std::string& text) {
  for (int i = 0; i < 600; ++i) {
    if (p.Stderr().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The port of the one "Serving peldor at http://<host>:<port>" line, or 0.
inline int ServingPort(const Peldor& p, const std::string& host) {
  if (!WaitForStderr(p, "Serving peldor at ")) return 0;
  const std::regex line(
      std::string("(^|\n)") + testing::kDatedLineStart + "Serving peldor at http://" +
      std::regex_replace(host, std::regex(R"([\[\]\.])"), R"(\$&)") + ":([0-9]+)\n");
  std::smatch m;
  const std::string err = p.Stderr();
  return std::regex_search(err, m, line) ? std::stoi(m[2]) : 0;
}

}  // namespace peldor::startuptest
