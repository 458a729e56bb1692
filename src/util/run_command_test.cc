// Running programs without a shell of ours: captured output, exit statuses, and the kill of the
// whole process group when the context ends or the time-out passes.
#include "util/run_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "util/run_with_deadline.h"

namespace peldor::util {
namespace {

using ::testing::HasSubstr;

// The whole script is one argument after -c. The empty `env` means that the shell inherits none of
// this process's variables.
CommandRun Shell(std::string script) {
  return {.argv = {"/bin/sh", "-c", std::move(script)}, .env = {}};
}

// The process has ended: gone, or a zombie nobody reaps.
bool Ended(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The program name in parentheses may itself contain ")", so the state letter is located from
  // the last one: in "12 (a) b) Z" that is index 8, and the state is at index 10.
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(RunCommand, CapturesBothOutputsAndTheExitStatus) {
  auto [ok, ok_err] = RunCommand(base::Context::Background(), Shell("echo out; echo err >&2"));
  ASSERT_FALSE(ok_err) << ok_err.Text();
  EXPECT_EQ(ok.Stdout, "out\n");
  EXPECT_EQ(ok.Stderr, "err\n");
  EXPECT_EQ(ok.ExitStatus, 0);

  // A non-zero exit is an error, yet the output read before it must still come back with the
  // result.
  auto [failed, failed_err] =
      RunCommand(base::Context::Background(), Shell("echo partial; echo boom >&2; exit 3"));
  EXPECT_EQ(failed_err.Text(), "exit status 3");
  EXPECT_EQ(failed.Stdout, "partial\n");
  EXPECT_EQ(failed.Stderr, "boom\n");
  EXPECT_EQ(failed.ExitStatus, 3);

  // `$$` is the shell's own id, so the shell dies by signal 9 and has no exit status to report.
  auto [signalled, signalled_err] = RunCommand(base::Context::Background(), Shell("kill -9 $$"));
  EXPECT_EQ(signalled_err.Text(), "signal: Killed");
}

TEST(RunCommand, RunsTheProgramItselfWithTheGivenArguments) {
  // No shell reads the arguments: metacharacters reach the program as they are.
  auto [out, err] = RunCommand(base::Context::Background(),
                               {.argv = {"/bin/echo", "a;b", "$(x)", "--store"}, .env = {}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(out.Stdout, "a;b $(x) --store\n");

  auto [none, none_err] =
      RunCommand(base::Context::Background(), {.argv = {"/nonexistent/tool", "entry"}, .env = {}});
  EXPECT_THAT(none_err.Text(), HasSubstr("fork/exec /nonexistent/tool"));
  // An empty argument vector is refused before any pipe or process is made.
  EXPECT_TRUE(RunCommand(base::Context::Background(), {}).err);
}

TEST(RunCommand, EndOfContextKillsTheGroup) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // The delay gives the shell time to start its background child and print that child's id before
  // the cancel. The jthread joins when the test leaves its scope.
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel();
  });
  // `$!` prints the id of the background sleep, and `wait` keeps the shell alive, so the cancel
  // has to end both.
  auto [out, err] = RunCommand(ctx, Shell("sleep 60 & echo $!; wait"));
  EXPECT_EQ(err.Text(), "context canceled");
  // The child's own child went with it when it had started.
  if (!out.Stdout.empty()) {
    std::string pid = out.Stdout.substr(0, out.Stdout.find('\n'));
    // The killed grandchild may take a moment to disappear, so this polls up to 5000 times, 2 ms
    // apart, about 10 seconds at least before giving up.
    for (int i = 0; i < 5000 && !Ended(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(Ended(pid)) << pid;
  }

  // The context has already ended, so the call returns its error without starting the shell.
  auto [done, done_err] = RunCommand(ctx, Shell("echo never"));
  EXPECT_EQ(done_err.Text(), "context canceled");
  EXPECT_EQ(done.Stdout, "");
}

TEST(RunCommand, TimeOutAndOutputLimit) {
  CommandRun slow = Shell("sleep 60");
  slow.timeout = std::chrono::milliseconds(50);
  EXPECT_THAT(RunCommand(base::Context::Background(), slow).err.Text(),
              HasSubstr("/bin/sh: killed at the deadline of"));

  CommandRun chatty = Shell("head -c 100 /dev/zero");
  // Of the 100 bytes written, 11 are kept, one beyond the limit. That extra byte is what turns a
  // run with exit status 0 into an error.
  chatty.max_output = 10;
  EXPECT_EQ(RunCommand(base::Context::Background(), chatty).err.Text(),
            "/bin/sh: more than 10 bytes of output");
}

TEST(RunWithDeadline, ErrorsNameTheProgram) {
  // Only the first line of standard error is added to the message; the signal case below wrote
  // none, so nothing follows the signal's name.
  EXPECT_EQ(RunWithDeadline(Shell("echo first >&2; echo second >&2; exit 2")).err.Text(),
            "/bin/sh: exit status 2: first");
  EXPECT_EQ(RunWithDeadline(Shell("kill -9 $$")).err.Text(), "/bin/sh: signal: Killed");
  auto [out, err] = RunWithDeadline(Shell("printf yes"));
  EXPECT_FALSE(err);
  EXPECT_EQ(out, "yes");
}

}  // namespace
}  // namespace peldor::util
