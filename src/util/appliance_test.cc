/*
 * Checks appliance detection and the feature-switch probe with a temporary build-info file and
 * shell scripts in place of the interpreter. UseAppliance writes both and points settings_ at
 * them, after which a test calls CheckIfFSSEnabled and looks at the result or at files the script
 * left behind. The deadline tests take process ids from such files to confirm that the child, and
 * whatever it started, has ended.
 */
#include "util/appliance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace peldor::util {
namespace {

using namespace std::chrono_literals;

// A file that cannot be opened yields an empty string. For the pid files atoi then gives 0, which
// the ASSERT_GT checks catch before the id is used.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Points the appliance's paths at files in a temp dir.
class ApplianceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Environment variables belong to the whole process, so values set by one test would otherwise
    // reach the next.
    unsetenv("TUVORA_PYTHON_PATH");
    unsetenv("PYTHONPATH");
  }

  // Makes the fixture an appliance whose interpreter is a shell script with `body`.
  void UseAppliance(const std::string& body, base::Duration timeout = 10s) {
    std::string info = dir_.Write(".buildInfo", "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n");
    // Mode 0755 makes the script executable, as it is started directly as the interpreter.
    std::string python = dir_.Write("python", "#!/bin/sh\n" + body + "\n", 0755);
    settings_ = {.buildInfoPath = info, .interpreter = python, .cmdTimeout = timeout};
  }

  testing::TempDir dir_;
  ApplianceSettings settings_;
};

TEST_F(ApplianceTest, DefaultsAreTheAppliancePaths) {
  ApplianceSettings defaults;
  EXPECT_EQ(defaults.buildInfoPath, "/etc/tuvora/.buildInfo");
  EXPECT_EQ(defaults.interpreter, "/usr/bin/python");
  EXPECT_EQ(defaults.cmdTimeout, 60s);
}

TEST_F(ApplianceTest, IsApplianceReadsTheBuildInfoLine) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    bool want;
  };
  // The value is compared without surrounding spaces, and the key may be matched loosely: the
  // comment line that merely contains NIMBRA_NAME decides the result, so the correct line after it
  // is not reached.
  const Case cases[] = {
      {"key, colon, value with spaces", "X: 1\nNIMBRA_NAME: Tuvora-Saltrim-Server-Appliance \n",
       true},
      {"second colon", "NIMBRA_NAME:x:Tuvora-Saltrim-Server-Appliance\n", false},
      {"other value", "NIMBRA_NAME: Tuvora-Other-Appliance\n", false},
      {"earlier line merely holds the key",
       "# NIMBRA_NAME is below\nNIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n", false},
      {"no line end", "NIMBRA_NAME:Tuvora-Saltrim-Server-Appliance", true},
      {"no key", "OTHER: Tuvora-Saltrim-Server-Appliance\n", false},
      {"missing file", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.File(".buildInfo");
    // Clears the previous case's file, which the missing-file case depends on.
    std::remove(path.c_str());
    if (c.content != nullptr) dir_.Write(".buildInfo", c.content);
    auto [inside, err] = IsAppliance({.buildInfoPath = path});
    EXPECT_EQ(inside, c.want);
    EXPECT_FALSE(err) << err.Text();
  }
}

TEST_F(ApplianceTest, UnreadableBuildInfoIsAnError) {
  // A directory opens but cannot be read as a file.
  auto [inside, err] = IsAppliance({.buildInfoPath = dir_.path()});
  EXPECT_FALSE(inside);
  EXPECT_TRUE(err);
}

TEST_F(ApplianceTest, OutsideTheApplianceNothingRuns) {
  std::string marker = dir_.File("ran");
  // This script would answer True and leave a marker, so both the false result and the absent
  // marker show that it was not started.
  std::string python = dir_.Write("python", "#!/bin/sh\ntouch " + marker + "\nprintf True\n", 0755);
  auto [enabled, err] = CheckIfFSSEnabled(
      {.buildInfoPath = dir_.File("missing"), .interpreter = python}, "PELDOR_SRE_HEALTH");
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(err);
  struct stat st {};
  EXPECT_NE(stat(marker.c_str(), &st), 0) << "the probe ran outside the appliance";
}

TEST_F(ApplianceTest, ProbeOutputIsReadAsABoolean) {
  struct Case {
    const char* body;
    bool want;
    bool want_err;
  };
  // The first five bodies print accepted forms. The others fail for their own reasons: a trailing
  // newline from echo, an unknown word, no output, or a bad exit. The last two print True first,
  // so a correct answer must not hide a non-zero exit or a death by signal.
  const Case cases[] = {
      {"printf True", true, false},
      {"printf 1", true, false},
      {"printf t", true, false},
      {"printf False", false, false},
      {"printf 0", false, false},
      {"echo True", false, true},
      {"printf yes", false, true},
      {"printf ''", false, true},
      {"exit 3", false, true},
      {"printf True; exit 1", false, true},
      {"printf True; kill -TERM $$", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    UseAppliance(c.body);
    auto [enabled, err] = CheckIfFSSEnabled(settings_, "PELDOR_SRE_HEALTH");
    EXPECT_EQ(enabled, c.want);
    EXPECT_EQ(static_cast<bool>(err), c.want_err) << err.Text();
  }
}

TEST_F(ApplianceTest, MissingInterpreterIsAnError) {
  // The build-info file is valid here, so the error can only come from starting the interpreter.
  std::string info = dir_.Write(".buildInfo", "NIMBRA_NAME: Tuvora-Saltrim-Server-Appliance\n");
  auto [enabled, err] = CheckIfFSSEnabled(
      {.buildInfoPath = info, .interpreter = dir_.File("no-python")}, "PELDOR_SRE_HEALTH");
  EXPECT_FALSE(enabled);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("no such file or directory"), std::string::npos) << err.Text();
}

TEST_F(ApplianceTest, ProbePastTheDeadlineIsKilled) {
  std::string pid_file = dir_.File("pid");
  // exec turns the shell into sleep without changing the process id, so the id in the file is that
  // of the long-running process itself.
  UseAppliance("echo $$ > " + pid_file + "\nexec sleep 30", 300ms);
  auto [enabled, err] = CheckIfFSSEnabled(settings_, "PELDOR_SRE_HEALTH");
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(err);
  pid_t pid = static_cast<pid_t>(std::atoi(ReadFile(pid_file).c_str()));
  ASSERT_GT(pid, 0);
  // Signal 0 only tests for existence. A killed child that has not been reaped still exists, so
  // ESRCH also requires that it was reaped before the call returned.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the probe is still running";
}

// True when the process is gone or only waits to be reaped by its new parent.
bool Ended(pid_t pid) {
  // Polls for at most about 5 seconds, 500 rounds of 10 ms, since the end of the process is not
  // synchronised with this thread.
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter follows the command name in parentheses, as in "123 (sleep) Z 1". Searching
    // from the right copes with a name that itself contains a parenthesis.
    std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && line.compare(paren, 4, ") Z ") == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST_F(ApplianceTest, DeadlineKillsWhatTheProbeStarted) {
  // The background sleep keeps standard output open after the shell printed its answer.
  std::string pid_file = dir_.File("pid");
  // The shell exits at once after printing True, but the output does not end while the sleep holds
  // it open. The run therefore lasts until the 300 ms deadline and counts as failed despite the
  // printed answer.
  UseAppliance("sleep 30 &\necho $! > " + pid_file + "\nprintf True", 300ms);
  auto [enabled, err] = CheckIfFSSEnabled(settings_, "PELDOR_SRE_HEALTH");
  EXPECT_FALSE(enabled);
  EXPECT_TRUE(err);
  pid_t pid = static_cast<pid_t>(std::atoi(ReadFile(pid_file).c_str()));
  ASSERT_GT(pid, 0);
  // This process is not the sleep's parent and cannot reap it, so a zombie counts as ended here,
  // unlike in the test above.
  EXPECT_TRUE(Ended(pid)) << "the probe's background process still runs";
}

TEST_F(ApplianceTest, ProbeGetsTheArgumentsAndPythonPath) {
  std::string args = dir_.File("args");
  std::string env = dir_.File("env");
  // The script writes its own path and then each argument on a separate line. The grep keeps every
  // PYTHONPATH entry, so an inherited one passed along beside ours would show up as a second line.
  UseAppliance("for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > " + args +
               "\nenv | grep '^PYTHONPATH=' > " + env + "\nprintf True");
  const std::string probe =
      "import featureState as f;f.init(False);n=\"getPELDOR_SRE_HEALTH\";print(hasattr(f, n) and "
      "getattr(f, n)(), end = '')";
  EXPECT_EQ(FssProbeText("PELDOR_SRE_HEALTH"), probe);

  struct Case {
    const char* name;
    const char* tuvora;     // TUVORA_PYTHON_PATH, null: unset
    const char* inherited;  // PYTHONPATH of this process, null: unset
    const char* want;
  };
  const Case cases[] = {
      {"set", "/opt/featurestate", nullptr, "PYTHONPATH=/opt/featurestate\n"},
      {"overrides inherited", "/opt/featurestate", "/elsewhere", "PYTHONPATH=/opt/featurestate\n"},
      {"unset gives empty", nullptr, "/elsewhere", "PYTHONPATH=\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or removed in each case, so no case depends on what the one before it
    // left.
    if (c.tuvora != nullptr) {
      setenv("TUVORA_PYTHON_PATH", c.tuvora, 1);
    } else {
      unsetenv("TUVORA_PYTHON_PATH");
    }
    if (c.inherited != nullptr) {
      setenv("PYTHONPATH", c.inherited, 1);
    } else {
      unsetenv("PYTHONPATH");
    }
    auto [enabled, err] = CheckIfFSSEnabled(settings_, "PELDOR_SRE_HEALTH");
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(err) << err.Text();
    // The probe text contains no newline, so it takes up exactly one line after the path and "-c".
    EXPECT_EQ(ReadFile(args), settings_.interpreter + "\n-c\n" + probe + "\n");
    EXPECT_EQ(ReadFile(env), c.want);
  }
}

}  // namespace
}  // namespace peldor::util
