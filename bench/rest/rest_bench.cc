// The service's REST server through its whole stack (listener, router, session middleware,
// authentication, responder), in two cases measured in one run:
// - a cheap read, GET "/stats/health", beside nginx answering the same path with the same bytes;
//   server_rounds.h says how those rounds run and what they print;
// - a large read, GET "/stats/data/data-point" over 1,000,000 stored samples (1,000 machines, 10
//   counters, 100 timestamps), which the service answers in one body, beside the time-series
//   store's GetData of the same samples in this process, with the service's peak memory growth;
//   large_answer.h says how those rounds run and what they print.
// The service is the peldor program started with --start-rest-server over databases of its own
// on the test cluster (scripts/pg.sh) and a stand-in management server on loopback, as a user
// starts it; the large read's caller is a user of the stand-in granted the query privilege.
//
//   rest_bench [seconds per run, default 5] [connections, default 64] [rounds, default 9]
//
// Needs wrk, h2load and nginx (scripts/install-deps.sh installs them) and the PELDOR_TEST_PG*
// settings that scripts/pg.sh exports; without them it says what is missing and measures
// nothing. An interrupted run stops nginx and the service with it.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "../loopback_http.h"
#include "../server_rounds.h"
#include "base/crypto/base64.h"
#include "large_answer.h"
#include "plogger/loggers.h"
#include "stored_samples.h"
#include "testing/mgmt_login.h"
#include "testing/mgmt_server.h"
#include "testing/pg.h"
#include "testing/pg_admin.h"
#include "testing/source_root.h"

namespace {

using namespace peldor;

constexpr int kWorkers = 2;  // worker processes of nginx
constexpr const char* kCoreDb = "peldor_rest_bench_coredb";
constexpr const char* kStateDb = "peldor_rest_bench_db";
constexpr const char* kUser = "bench-user";
constexpr const char* kPassword = "bench-Pa55";
constexpr const char* kHealthPath = "/stats/health";

// The program is built into src/main of the build tree that holds bench/rest.
std::string PeldorBinary() {
  return (std::filesystem::read_symlink("/proc/self/exe")
              .parent_path()
              .parent_path()
              .parent_path() /
          "src/main/peldor")
      .string();
}

// The peldor program as a child that ends with this process: it gets SIGTERM when the benchmark
// ends for any reason, and is stopped with SIGTERM and awaited otherwise.
class Service {
 public:
  Service(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {PeldorBinary(), "--log-stdout", dir + "/peldor.log"});
    // Everything the child needs is made before the fork: other threads run here.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errFile = dir + "/stderr.txt";
    const std::string workdir = testing::SourceRoot();
    sigset_t none;
    sigemptyset(&none);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // This process blocks the termination signals for nginx's watcher; the service reads its
      // own.
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      // Its banner would mix with the figures.
      const int out = ::open("/dev/null", O_WRONLY);
      const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
          ::chdir(workdir.c_str()) != 0) {
        std::_Exit(126);
      }
      ::execv(argv[0], argv.data());
      std::_Exit(127);
    }
  }
  ~Service() { Stop(); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  pid_t pid() const { return pid_; }

  // The exit status, 0 when it has stopped already.
  int Stop() {
    if (pid_ <= 0) return 0;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = 0;
};

// The body of the service's answer to `request` once it listens (start-up opens the stores
// first), or "" when it does not listen within a minute or does not answer 200.
std::string FirstAnswer(int port, const std::string& request) {
  for (int i = 0; i < 600; ++i) {
    const int fd = bench::Connect(port);
    if (fd >= 0) {
      ::close(fd);
      return bench::Fetch(port, request);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  auto [shape, rounds] = bench::RoundsFromCommandLine(argc, argv);
  shape.path = kHealthPath;
  if (const char* missing = bench::MissingRoundProgram()) {
    std::printf(
        "rest_bench: %s is missing (scripts/install-deps.sh installs it); nothing measured\n",
        missing);
    return 0;
  }
  if (testing::TestPgMissing("rest_bench")) return 0;
  // Every thread started from here on leaves SIGINT and SIGTERM to nginx's watcher, which stops
  // nginx and ends the run (and with it the service).
  sigset_t termination;
  sigemptyset(&termination);
  sigaddset(&termination, SIGINT);
  sigaddset(&termination, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &termination, nullptr);
  if (!testing::PrepareDatabase(kCoreDb, true, {"10_coredb.sql"}) ||
      !testing::PrepareDatabase(kStateDb, true, {"20_statedb.sql", "30_tsdb.sql"})) {
    return 1;
  }

  testing::MgmtServer mgmt;
  testing::PrepareMgmtServer(mgmt, kUser, kPassword);
  // The service's own account checks its callers' privileges there.
  mgmt.Rest().SetAccount(kUser, kPassword);
  mgmt.Rest().Grant(kUser, "Peldor.QueryAny");

  const std::string answer = "{\"ok\":true}\n";
  bench::Nginx nginx(answer, "application/json", kWorkers);
  if (!nginx.up()) {
    std::fprintf(stderr, "rest_bench: nginx did not start\n");
    return 1;
  }

  std::string dir = (std::filesystem::temp_directory_path() / "peldor-rest-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  const int port = bench::FreePort();
  const std::string resources = testing::SourceRoot() + "/resources";
  Service service(dir, {"--slthost",
                        "127.0.0.1",
                        "--sltport",
                        std::to_string(mgmt.Port()),
                        "--slt-user",
                        kUser,
                        "--slt-pwd",
                        kPassword,
                        "--postgres-coredb",
                        testing::TestPgConnString(kCoreDb) + " search_path=peldor_coredb_schema",
                        "--postgres-sttdb",
                        testing::TestPgConnString(kStateDb) + " search_path=peldor_db_schema",
                        "--jsonrpc-host",
                        "127.0.0.1",
                        "--resource-bundles-dir",
                        resources + "/messages",
                        "--dwix-auth-json",
                        resources + "/jsonrpc/com.tuvora.peldor_metadata.json",
                        "--log-level",
                        "error",
                        "--start-rest-server",
                        "--host",
                        "127.0.0.1",
                        "--port",
                        std::to_string(port)});

  const std::string request =
      "GET " + std::string(kHealthPath) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  const std::string body = FirstAnswer(port, request);
  if (body != answer || bench::Fetch(nginx.port(), request) != answer) {
    std::fprintf(stderr,
                 "rest_bench: the service did not answer GET %s with 200 and %s (its log and "
                 "standard error are in %s)\n",
                 kHealthPath, answer.c_str(), dir.c_str());
    return 1;
  }

  std::printf("REST health read (GET %s, answer of %zu bytes) over loopback\n", kHealthPath,
              answer.size());
  std::vector<bench::ServerSide> sides = {
      {"the service's REST server (as started)", "service", port},
      {"nginx, the same answer (reference)", "nginx", nginx.port()},
  };
  const bool ok = bench::RunServerRounds(sides, shape, request, rounds);
  nginx.Stop();

  // The stores this process opens log as the service does at its level.
  plogger::GetLogger();
  std::ignore = plogger::SetLoggerLevel(plogger::Level::Error);
  // Stored once the service runs: its provider view is read at start only, so its refreshes never
  // meet the samples' host, which the stand-in's estate lacks, and leave it and its counters be.
  const bench::SampleShape samples;
  std::printf("\n");
  const bool largeOk = ok && bench::StoreSamples(kStateDb, samples) &&
                       bench::RunLargeAnswerRounds(
                           {.port = port,
                            .service = service.pid(),
                            .authorization = "Basic " + base::crypto::Base64Encode(
                                                            base::crypto::StdEncoding,
                                                            std::string(kUser) + ":" + kPassword),
                            .dbname = kStateDb,
                            .samples = samples.Total(),
                            .rounds = rounds});
  const int status = service.Stop();
  if (status != 0) std::fprintf(stderr, "rest_bench: the service ended with status %d\n", status);
  if (largeOk) {
    std::filesystem::remove_all(dir);
  } else {
    std::fprintf(stderr, "rest_bench: the service's log and standard error are in %s\n",
                 dir.c_str());
  }
  return ok && largeOk && status == 0 ? 0 : 1;
}
