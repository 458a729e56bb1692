#include "util/run_command.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include "util/syscall_error.h"

namespace peldor::util {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::size_t kMaxErrorOutput = 4096;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

bool OpenPipe(Pipe& p) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read_end = Fd(fds[0]);
  p.write_end = Fd(fds[1]);
  return true;
}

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

// Milliseconds until `deadline` for poll; -1 (wait for ever) without one.
int PollTimeout(const std::optional<SteadyTime>& deadline) {
  if (!deadline) return -1;
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
}

enum class Stop { kNone, kDeadline, kContext };

// Reads both pipes until each reaches its end, the deadline passes or `wake` is signalled (the
// context ended).
Stop Drain(Pipe& out, Pipe& err, int wake, CommandOutput& output, std::size_t max_output,
           const std::optional<SteadyTime>& deadline) {
  bool out_open = true;
  bool err_open = true;
  char buf[4096];
  while (out_open || err_open) {
    pollfd fds[3] = {{out_open ? out.read_end.get() : -1, POLLIN, 0},
                     {err_open ? err.read_end.get() : -1, POLLIN, 0},
                     {wake, POLLIN, 0}};
    int timeout = PollTimeout(deadline);
    if (timeout == 0) return Stop::kDeadline;
    int n = poll(fds, 3, timeout);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return Stop::kDeadline;
    if (n < 0 || fds[2].revents != 0) return Stop::kContext;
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
      std::string& dst = i == 0 ? output.Stdout : output.Stderr;
      std::size_t limit = i == 0 ? max_output + 1 : kMaxErrorOutput;
      if (dst.size() < limit) {
        dst.append(buf, std::min(static_cast<std::size_t>(got), limit - dst.size()));
      }
    }
  }
  return Stop::kNone;
}

// Kills the child and whatever it started: it leads a process group of its own. The child is
// not reaped yet, so its id cannot have been given to another process.
void KillGroup(pid_t pid) { kill(-pid, SIGKILL); }

// Waits for the child to end, killing it first unless it drained normally. Once both pipes
// have closed the child is ending; a child that closed them early and lingers is killed when
// the deadline passes or the context ends, checked every few milliseconds.
int Reap(pid_t pid, Stop stop, const base::Context& ctx,
         const std::optional<SteadyTime>& deadline) {
  if (stop != Stop::kNone) KillGroup(pid);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, stop == Stop::kNone ? WNOHANG : 0);
    if (r == pid || (r < 0 && errno != EINTR)) return status;
    if (r == 0 && (ctx.IsDone() || (deadline && std::chrono::steady_clock::now() >= *deadline))) {
      KillGroup(pid);
      stop = Stop::kContext;
      continue;
    }
    if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

base::Result<CommandOutput> RunCommand(const base::Context& ctx, const CommandRun& run) {
  CommandOutput output;
  if (run.argv.empty()) return {output, base::Error::New("exec: no command")};
  if (base::Error err = ctx.Err()) return {output, err};
  const std::string& path = run.argv[0];
  std::optional<SteadyTime> deadline;
  if (run.timeout.count() > 0) deadline = std::chrono::steady_clock::now() + run.timeout;

  Pipe out;
  Pipe err;
  if (!OpenPipe(out) || !OpenPipe(err)) return {output, SyscallError("pipe", errno)};
  Fd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wake.get() < 0) return {output, SyscallError("eventfd", errno)};

  SpawnSetup setup;
  // The child starts with no blocked signals and default dispositions, whatever this process
  // has blocked for its own signal handling.
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out.write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&setup.actions, err.write_end.get(), 2);

  std::vector<char*> argv = CStrings(run.argv);
  std::vector<char*> envp = CStrings(run.env);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return {output, SyscallError(fmt::format("fork/exec {}", path), rc)};
  out.write_end.Close();
  err.write_end.Close();

  const int wake_fd = wake.get();
  base::DoneCallback on_done = ctx.OnDone([wake_fd] {
    const std::uint64_t one = 1;
    (void)!write(wake_fd, &one, sizeof one);
  });
  Stop stop = Drain(out, err, wake_fd, output, run.max_output, deadline);
  out.read_end.Close();
  err.read_end.Close();
  int status = Reap(pid, stop, ctx, deadline);
  on_done.Stop();

  if (base::Error ctx_err = ctx.Err()) return {output, ctx_err};
  if (stop == Stop::kDeadline) {
    return {output,
            base::Error::New(fmt::format("{}: killed at the deadline of {}s", path,
                                         std::chrono::duration<double>(run.timeout).count()))};
  }
  if (WIFSIGNALED(status)) {
    const char* name = sigdescr_np(WTERMSIG(status));  // thread-safe, unlike strsignal
    return {output, base::Error::New(fmt::format(
                        "signal: {}", name != nullptr ? name : std::to_string(WTERMSIG(status))))};
  }
  output.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (output.ExitStatus != 0) {
    return {output, base::Error::New(fmt::format("exit status {}", output.ExitStatus))};
  }
  if (output.Stdout.size() > run.max_output) {
    return {output, base::Error::New(
                        fmt::format("{}: more than {} bytes of output", path, run.max_output))};
  }
  return {std::move(output), {}};
}

}  // namespace peldor::util
