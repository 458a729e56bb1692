// For the start-up tests: runs the peldor program the way a user does, in a process of its own
// with only the environment the test gives, and reads what it logged.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testing/mgmt_login.h"
#include "testing/mgmt_server.h"
#include "testing/source_root.h"

namespace peldor::startuptest {

namespace fs = std::filesystem;

// The program is built into the directory of its test binaries.
inline std::string PeldorBinary() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "peldor").string();
}

// The shipped API metadata file and message bundle: the program's default paths are relative to
// a working directory the tests do not have.
inline const std::string kMetadataFile =
    peldor::testing::SourceRoot() + "/resources/jsonrpc/com.tuvora.peldor_metadata.json";
inline const std::string kMessagesDir = peldor::testing::SourceRoot() + "/resources/messages";

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits (bounded, so a broken start-up fails the test instead of hanging it) until the file
// holds `text`.
inline bool WaitForText(const std::string& path, const std::string& text) {
  for (int i = 0; i < 600; ++i) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Makes a management server stand-in one the inventory logs in to.
using peldor::testing::PrepareMgmtServer;

struct Limits {
  rlim_t soft = 0;
  rlim_t hard = 0;
};

class Peldor {
 public:
  // The program runs in `workdir`, by default the source tree, where it finds the files it reads
  // by relative paths (the acquisition-spec templates).
  Peldor(const fs::path& dir, std::vector<std::string> args, std::map<std::string, std::string> env,
         std::optional<Limits> limits = std::nullopt,
         fs::path workdir = peldor::testing::SourceRoot())
      : log_(dir / "main.log"), stderr_(dir / "stderr.txt") {
    args.insert(args.begin(), {PeldorBinary(), "--log-stdout", log_.string()});
    // Only what the test gives, so the developer's environment cannot change the outcome. The
    // program tests the appliance's own build-info file, which no test machine has.
    env.emplace("PATH", "/usr/bin:/bin");
    pid_ = fork();
    if (pid_ == 0) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(open(stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      if (chdir(workdir.c_str()) != 0) _exit(126);
      if (limits) {
        rlimit rl{limits->soft, limits->hard};
        setrlimit(RLIMIT_NOFILE, &rl);
      }
      std::vector<std::string> envText;
      for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
      std::vector<char*> argv, envp;
      for (auto& a : args) argv.push_back(a.data());
      for (auto& e : envText) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }

  // A test that failed before the process ended does not leave it running.
  ~Peldor() {
    if (waited_ || pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Peldor(const Peldor&) = delete;
  Peldor& operator=(const Peldor&) = delete;

  // The exit status, or 128 + the signal that ended it.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void Signal(int sig) { kill(pid_, sig); }

  std::string Log() const { return ReadFile(log_); }
  std::string Stderr() const { return ReadFile(stderr_); }
  bool WaitForLog(const std::string& text) const { return WaitForText(log_, text); }

 private:
  fs::path log_;
  fs::path stderr_;
  pid_t pid_ = -1;
  bool waited_ = false;
};

// True when `texts` appear in `log` in this order.
inline ::testing::AssertionResult InOrder(const std::string& log,
                                          const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& t : texts) {
    std::size_t next = log.find(t, at);
    if (next == std::string::npos) {
      return ::testing::AssertionFailure() << "\"" << t << "\" missing or out of order in:\n"
                                           << log;
    }
    at = next + t.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace peldor::startuptest
