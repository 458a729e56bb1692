#include "util/run_with_deadline.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "util/syscall_error.h"

namespace peldor::util {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Of standard error only the first line goes into an error text; this is plenty for it.
constexpr std::size_t kMaxErrorText = 4096;

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void CloseRead() { CloseFd(fds_[0]); }
  void CloseWrite() { CloseFd(fds_[1]); }

 private:
  static void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fds_[2];
};

// posix_spawn's attribute and file-action records, destroyed on every way out.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

std::vector<char*> CStrings(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

int MillisUntil(SteadyTime deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
}

std::string FirstLine(std::string_view s) {
  std::size_t nl = s.find('\n');
  return std::string(s.substr(0, nl));
}

// Reads both pipes until each reaches its end or the deadline passes. False at the deadline.
bool Drain(Pipe& out, Pipe& err, std::string& out_text, std::string& err_text,
           std::size_t max_output, SteadyTime deadline) {
  bool out_open = true;
  bool err_open = true;
  char buf[4096];
  while (out_open || err_open) {
    pollfd fds[2] = {{out_open ? out.read_end() : -1, POLLIN, 0},
                     {err_open ? err.read_end() : -1, POLLIN, 0}};
    int timeout = MillisUntil(deadline);
    if (timeout == 0) return false;
    int n = poll(fds, 2, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        (i == 0 ? out_open : err_open) = false;
        continue;
      }
      // Keep one byte beyond the limit so that the caller sees the overflow; read the rest
      // only to let the child finish.
      std::string& dst = i == 0 ? out_text : err_text;
      std::size_t limit = (i == 0 ? max_output : kMaxErrorText) + 1;
      if (dst.size() < limit) {
        dst.append(buf, std::min(static_cast<std::size_t>(got), limit - dst.size()));
      }
    }
  }
  return true;
}

// Kills the child and whatever it started: it leads a process group of its own. The child is
// not reaped yet, so its id cannot have been given to another process.
void KillGroup(pid_t pid) { kill(-pid, SIGKILL); }

// Waits for the child to end; kills it when the deadline passes first (at once when `kill_now`).
// Returns the wait status and whether the deadline killed it.
std::pair<int, bool> Reap(pid_t pid, SteadyTime deadline, bool kill_now) {
  if (kill_now) KillGroup(pid);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return {status, kill_now};
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  KillGroup(pid);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {status, true};
}

}  // namespace

base::Result<std::string> RunWithDeadline(const CommandRun& run) {
  if (run.argv.empty()) return {"", base::Error::New("exec: no command")};
  const std::string& path = run.argv[0];
  SteadyTime deadline = std::chrono::steady_clock::now() + run.timeout;

  Pipe out;
  Pipe err;
  if (!out.ok() || !err.ok()) return {"", SyscallError("pipe", errno)};

  SpawnSetup setup;
  // The child starts with no blocked signals and default dispositions, whatever this process
  // has blocked for its own signal handling.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  // A process group of its own, so that the deadline kills what the child started too.
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write_end(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err.write_end(), 2);

  std::vector<char*> argv = CStrings(run.argv);
  std::vector<char*> envp = CStrings(run.env);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return {"", SyscallError(fmt::format("fork/exec {}", path), rc)};
  out.CloseWrite();
  err.CloseWrite();

  std::string out_text;
  std::string err_text;
  bool drained = Drain(out, err, out_text, err_text, run.max_output, deadline);
  out.CloseRead();
  err.CloseRead();
  auto [status, killed] = Reap(pid, deadline, !drained);
  if (killed) {
    return {"", base::Error::New(fmt::format("{}: killed at the deadline of {}s", path,
                                             std::chrono::duration<double>(run.timeout).count()))};
  }
  if (WIFSIGNALED(status)) {
    const char* name = sigdescr_np(WTERMSIG(status));  // thread-safe, unlike strsignal
    return {"", base::Error::New(
                    fmt::format("{}: signal: {}", path,
                                name != nullptr ? name : std::to_string(WTERMSIG(status))))};
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    std::string detail = FirstLine(err_text);
    return {"", base::Error::New(fmt::format("{}: exit status {}{}{}", path, WEXITSTATUS(status),
                                             detail.empty() ? "" : ": ", detail))};
  }
  if (out_text.size() > run.max_output) {
    return {"", base::Error::New(
                    fmt::format("{}: more than {} bytes of output", path, run.max_output))};
  }
  return {std::move(out_text), {}};
}

}  // namespace peldor::util
